/*
 * Runs a job on a new thread with a kContextThreadStack-sized stack and blocks until that thread
 * ends, so the job has finished when this returns.
 */
#include "app/context_thread.h"

#include <pthread.h>

namespace kcrm::app {

ThreadStart run_on_big_stack(const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return ThreadStart::Failed;
  pthread_t thread;
  // The captureless lambda converts to the function pointer that pthread_create needs; Failed
  // covers both attribute errors and creation errors.
  bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                 pthread_create(
                     &thread, &attributes,
                     [](void* data) -> void* {
                       (*static_cast<const std::function<void()>*>(data))();
                       return nullptr;
                     },
                     const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return ThreadStart::Failed;
  pthread_join(thread, nullptr);
  return ThreadStart::Started;
}

}  // namespace kcrm::app
