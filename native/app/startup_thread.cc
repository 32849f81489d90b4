/*
 * Builds the application context on a joined thread with an enlarged stack and hands back either
 * its result or an error text.
 */
#include "app/startup_thread.h"

#include <pthread.h>

#include <optional>

namespace kcrm::app {

namespace {

struct Job {
  // Left empty until the thread emplaces the result; the join comes before the read.
  std::optional<Result<config::AppContext>> result;
};

void* run_job(void* argument) {
  auto& job = *static_cast<Job*>(argument);
  job.result.emplace(config::build_app_context());
  return nullptr;
}

}  // namespace

Result<config::AppContext> build_context_on_startup_thread() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return fail("unable to create thread with 8MiB stack");
  Job job;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, &run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  // Both failure paths return the same text, which main matches so it can print it without a
  // prefix.
  if (!started) return fail("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace kcrm::app
