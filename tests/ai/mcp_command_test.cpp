// Whether `marlinth mcp` may start, from settings and an administrator's
// policy read from real files by the real loader.

#include <gtest/gtest.h>

#include <fstream>

#include "cli/mcp_command.hpp"
#include "config/load/loader.hpp"
#include "isolated_folder.hpp"

namespace marlinth::cli {
namespace {

TEST(McpCommand, StartsOnlyWithAiOnAndNamesThePolicyThatLocksItOff) {
  test_support::IsolatedFolder folder("/tmp/mrn-mcp-XXXXXX", {});
  const std::string settings = folder.root() + "/settings.toml";
  const std::string policy = folder.root() + "/policy.toml";
  const std::string off_hint =
      "AI features are off in Marlinth; turn them on in the settings, or with `marlinth config set "
      "ai.enabled true`";
  struct Case {
    std::string name;
    std::optional<bool> in_settings;
    std::optional<bool> in_policy;
    std::string refusal;  // empty: allowed
  };
  const Case cases[] = {
      {"default", std::nullopt, std::nullopt, off_hint},
      {"on", true, std::nullopt, ""},
      {"off", false, std::nullopt, off_hint},
      {"locked off", true, false,
       "AI features are off by your organization's policy (" + policy + ")"},
      {"locked on", false, true, ""},
  };
  for (const auto& c : cases) {
    std::ofstream(settings) << (c.in_settings ? std::string("[ai]\nenabled = ") +
                                                    (*c.in_settings ? "true" : "false") + "\n"
                                              : std::string());
    std::ofstream(policy) << (c.in_policy ? std::string("[ai]\nenabled = ") +
                                                (*c.in_policy ? "true" : "false") + "\n"
                                          : std::string());
    const auto loaded = config::load_config({settings, config::PolicySource::given({policy})});
    const auto allowed = mcp_allowed(loaded);
    EXPECT_EQ(allowed ? std::string() : allowed.error().chain(), c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace marlinth::cli
