/*
 * Assembles the application context from compiled-in resources on a short-lived thread with a
 * larger stack, and gives up the whole process if that fails. The caller keeps a Job on its own
 * stack; the new thread fills in either the context or an error text, and joining the thread makes
 * the result readable. No failure returns to the caller of build_app_context_on_thread.
 */
#include "context.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "automation.hpp"

namespace shell {

namespace {

constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

AppContext build_app_context(const std::string& version) {
  if (automation::context_should_fail()) throw std::runtime_error("asked to fail by the test environment");
  AppContext c;
  c.package.version = version;
  c.content_security_policy = base_content_security_policy();
  auto icon = find_resource("/icons/window-32.png");
  auto tray = find_resource("/icons/tray-44.png");
  if (!icon || !tray) throw std::runtime_error("compiled-in icons are missing");
  c.window_icon_png = std::string(*icon);
  c.tray_icon_png = std::string(*tray);
  // The page table ends with an entry whose key is null.
  for (auto f = page_files(); f->key; ++f) ++c.page_file_count;
  if (c.page_file_count == 0) throw std::runtime_error("the compiled-in page is empty");
  return c;
}

struct Job {
  std::string version;
  AppContext context;
  std::string error;
  bool ok = false;
};

// No exception may leave a thread's start function, as that would terminate the process, so each
// one becomes text in the job.
void run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    job->context = build_app_context(job->version);
    job->ok = true;
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
}

struct Trampoline {
  void (*body)(void*);
  void* data;
};

void* trampoline(void* p) {
  auto* t = static_cast<Trampoline*>(p);
  pthread_setname_np(pthread_self(), "app-context");
  t->body(t->data);
  return nullptr;
}

[[noreturn]] void die(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // _exit does not flush stdio and skips static destructors and exit handlers.
  std::fflush(stderr);
  _exit(101);
}

}  // namespace

bool run_on_context_thread(void (*body)(void*), void* data, std::string& error) {
  Trampoline t{body, data};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, trampoline, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error code instead of setting errno.
    error = std::strerror(rc);
    return false;
  }
  // The trampoline data lives on this stack frame, so the thread must finish before the function
  // returns.
  pthread_join(thread, nullptr);
  return true;
}

AppContext build_app_context_on_thread(const std::string& version) {
  Job job{version, {}, {}, false};
  std::string error;
  if (!run_on_context_thread(run_job, &job, error)) die("unable to create thread with 8MiB stack: " + error);
  if (!job.ok) die("the generated application context failed during its creation: " + job.error);
  return std::move(job.context);
}

}  // namespace shell
