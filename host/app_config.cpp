/*
 * Builds the start-up configuration on a separate thread with a larger stack and hands it back to
 * the caller. Failures cross the thread boundary as text in the shared job, and the calling thread
 * ends the process on them.
 */
#include "app_config.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "page/assets.h"

namespace kavel::host {

AppConfig buildAppConfig(const AssetBundle& assets, bool devUrl) {
  AppConfig config;
  config.deployment = loadDeploymentConfig();
  config.basePolicy = page::basePolicy(config.deployment);
  config.assets = &assets;
  // findAsset falls back to index.html, so null here means the entry page itself is absent. A
  // development URL needs no embedded page.
  if (!devUrl && !page::findAsset(assets, "/"))
    throw Error("ConfigError", "the embedded front end has no entry page index.html");
  if (devUrl) config.startUrl = kDevUrl;
  return config;
}

namespace {
struct BuildJob {
  const AssetBundle* assets;
  bool devUrl;
  std::optional<AppConfig> result;
  std::string failure;
};

void* buildJob(void* p) {
  auto* job = static_cast<BuildJob*>(p);
  // An exception leaving a thread's start function would terminate the program, so each one is
  // turned into text.
  try {
    job->result = buildAppConfig(*job->assets, job->devUrl);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

AppConfig buildAppConfigOnLargeStack(const AssetBundle& assets, bool devUrl) {
  // The job lives on this stack frame; the join below must come before reading it or returning.
  BuildJob job{&assets, devUrl, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  bool created = pthread_attr_init(&attr) == 0 &&
                 pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) == 0 &&
                 pthread_create(&thread, &attr, buildJob, &job) == 0;
  if (!created) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "kavel: the generated configuration panicked during creation: %s\n",
                 oneLine(job.failure).c_str());
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace kavel::host
