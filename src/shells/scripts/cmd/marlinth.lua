-- Marlinth integration for cmd.exe with Clink: marks each command line and
-- exit status. cmd's PROMPT, which Marlinth sets, already marks the prompt and
-- the folder; with Clink the marks come from here instead, so that commands
-- also get their output start and exit codes.
--
-- Clink finds this file through CLINK_PATH, which Marlinth sets together with
-- MARLINTH_CMD_PROMPT; elsewhere the script does nothing.

if not os.getenv("MARLINTH_CMD_PROMPT") then
  return
end

local function clink_marks_itself()
  local value = settings.get("terminal.shell_integration")
  return value == true or value == "on"
end

local function encode(text)
  return (text:gsub("[%%%c;#? ]", function(c)
    return string.format("%%%02X", c:byte())
  end))
end

-- The marks cmd's PROMPT carries: every OSC 133 and OSC 9;9 ended by ST.
local function strip_marks(prompt)
  prompt = prompt:gsub("\27%]133;[^\27\7]*\27\\", "")
  prompt = prompt:gsub("\27%]9;9;[^\27\7]*\27\\", "")
  return prompt
end

local command_ran = false

local function before_prompt()
  local text = ""
  if command_ran then
    text = "\27]133;D;" .. tostring(os.geterrorlevel()) .. "\27\\"
    command_ran = false
  end
  return text .. "\27]133;A\27\\\27]9;9;\"" .. os.getcwd() .. "\"\27\\"
end

local prompt_end = "\27]133;B\27\\"

if (clink.version_encoded or 0) >= 10040024 then
  local filter = clink.promptfilter(-2000000000)
  function filter:filter(prompt)
    if clink_marks_itself() then return prompt end
    return strip_marks(prompt)
  end
  function filter:surround()
    if clink_marks_itself() then return "", "" end
    return "", prompt_end
  end
  clink.onbeginedit(function()
    if not clink_marks_itself() then clink.print(before_prompt(), NONL) end
  end)
else
  local filter = clink.promptfilter(2000000000)
  function filter:filter(prompt)
    if clink_marks_itself() then return prompt end
    return before_prompt() .. strip_marks(prompt) .. prompt_end
  end
end

clink.onendedit(function(line)
  if clink_marks_itself() or not line:find("[^ \t]") then return end
  command_ran = true
  clink.print("\27]133;C;cmdline_url=" .. encode(line) .. "\27\\", NONL)
end)
