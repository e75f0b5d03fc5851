#pragma once
// Native commands of the HTTP module.
#include "bridge/command_table.h"

namespace kavel {

// "raw_fetch" {url, method, headers, body, maxRedirections} -> {status, headers, body}.
void registerHttpCommands(CommandTable& table);

}  // namespace kavel
