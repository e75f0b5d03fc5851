// kavel: the desktop host. Builds its configuration, registers the HTTP and store plug-ins
// and the native commands, and runs the main window until it closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app_config.h"
#include "bridge/command_table.h"
#include "bridge/task_pool.h"
#include "cas/cas_commands.h"
#include "cas/cas_window_gtk.h"
#include "files/folder_chooser.h"
#include "files/save_dialog_gtk.h"
#include "files/save_export.h"
#include "page/asset_table.h"
#include "plugin_http.h"
#include "pronote/crypto.h"
#include "secrets/credential_store.h"
#include "secrets/token_migration.h"
#include "services/service_commands.h"
#include "session/native_commands.h"
#include "session/session_commands.h"
#include "shell.h"
#include "speech/speech_commands.h"
#include "speech/speechd_output.h"
#include "store/kv_store.h"

#ifndef KAVEL_USE_DEV_URL
#define KAVEL_USE_DEV_URL 0
#endif

int main(int argc, char** argv) {
  using namespace kavel::host;
  ShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;

  AppConfig config =
      buildAppConfigOnLargeStack(kavel::page::embeddedAssets(), KAVEL_USE_DEV_URL != 0);

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("kavel: cannot open a display\n", stderr);
    std::abort();
  }

  // Plug-ins first (HTTP client, then key-value store), then the host's own commands.
  // The table and the pool live until the process ends: a request still running when the
  // window closes finishes on its own thread.
  auto* commands = new kavel::CommandTable();
  // raw_fetch, the Pronote session manager and the teacher services (native core).
  auto* registry = new kavel::session::SessionRegistry();
  auto* sessions =
      new kavel::session::SessionManager(*registry, &kavel::session::makeSessionFetcher);
  // Reconnection tokens: kept natively in the OS keyring by profile id, never shown to the page.
  auto* tokens = new kavel::session::TokenKeeper(new CredentialStore());
  kavel::session::registerNativeCommands(*commands, *sessions, tokens);
  registerPluginHttpCommands(*commands, config.deployment);
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), kIdentifier, nullptr);
  auto* stores = new StoreRegistry(dataDir);
  g_free(dataDir);
  // Tokens that older versions wrote in clear in the store file leave it before the page reads it.
  stores->onLoad([tokens](const std::string& name, KvStore& store) {
    if (name == kProfilesStoreFile) moveStoredTokens(store, *tokens, kavel::pronote::randomUuidV4);
  });
  registerStoreCommands(*commands, *stores);
  // The ENT sign-in window; its events go to the main window only.
  registerCasCommands(*commands,
                      makeGtkCasWindowDriver({runOnMainThread, newBridgedContentManager,
                                              shellWebContext, config.mainWindow.userAgent}),
                      emitEvent);
  // Diary attachments, report cards and exports saved where the teacher chooses (in an
  // unattended test run with KAVEL_SAVE_DIR: into that folder).
  const char* saveDir = options.automation ? std::getenv("KAVEL_SAVE_DIR") : nullptr;
  auto chooser =
      saveDir && *saveDir ? makeFolderChooser(saveDir) : makeGtkSaveChooser(runOnMainThread);
  registerSaveAttachmentCommand(
      *commands,
      [registry](const std::string& url) {
        return kavel::services::downloadAttachment(kavel::services::currentContext(*registry), url);
      },
      chooser);
  registerSaveExportCommand(*commands, chooser);
  // French speech for the non-sighted mode (the web view only has English voices); nothing
  // connects to the speech service before the page first asks.
  registerSpeechCommands(
      *commands,
      [](SpeechProgressSink sink) { return makeSpeechDispatcherOutput(std::move(sink)); },
      emitEvent);

  // Local commands (store, keyring, windows) have a lane of their own; the network lane has
  // more workers than cores, so several slow schools (each bounded by the HTTP time limits)
  // and the keep-alives of every profile do not hold up the other accounts.
  auto* pool = new TaskPool(4, std::max(16u, 2 * std::thread::hardware_concurrency()));
  int status = runShell(config, *commands, *pool, options);
  delete pool;
  return status;
}
