#pragma once
// Shell names as the system recognises them: the file name of a program's
// path, without the login "-" prefix, lower-cased, without ".exe", so that
// "/usr/bin/bash", "-bash" and "C:\msys64\usr\bin\BASH.EXE" all read "bash".

#include <string>
#include <string_view>

namespace marlinth::shells {

std::string program_name(std::string_view program);

}  // namespace marlinth::shells
