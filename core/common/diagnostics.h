#pragma once
// Diagnostic lines ("[RequestFN] ...", "[nativeAuth] ..."): the desktop host forwards them to
// the page's console, the CLI to stderr when asked, and by default they go nowhere.
// Never pass a secret (password, token, PIN, key, cookie, captured form value) to diag():
// log only whether it is present or its length.
#include <functional>
#include <string_view>

namespace kavel {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Installs the sink for the whole process (thread-safe); an empty function silences output.
void setDiagnosticSink(DiagnosticSink sink);
// Writes one line to the current sink (thread-safe).
void diag(std::string_view line);

}  // namespace kavel
