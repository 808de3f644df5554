/*
 * Gives each channel error a fixed text that stays valid for the whole run.
 */
#include "base/channel.hpp"

namespace marlinth::base {

std::string_view describe(ChannelError error) {
  switch (error) {
    case ChannelError::Closed:
      return "the channel is closed";
    case ChannelError::Full:
      return "the channel is full";
    case ChannelError::Empty:
      return "the channel is empty";
    case ChannelError::TimedOut:
      return "timed out waiting on the channel";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "unknown channel error";
}

}  // namespace marlinth::base
