// The library in the life of its host process: calls from the destructors
// and handlers that run as threads and the process end, calls in the child
// of a fork, and loading and unloading it over and over. Each case that
// could take the process down runs in a process of its own.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "promsplit.h"

#if defined(__SANITIZE_ADDRESS__)
#define PROMSPLIT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROMSPLIT_UNDER_ASAN 1
#endif
#endif
#if defined(PROMSPLIT_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
#define PROMSPLIT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PROMSPLIT_UNDER_SANITIZER 1
#endif
#endif

namespace {

// A query that needs every part of the library: the regexp cache, the
// built-in templates, the split.
constexpr char kQuery[] = R"(ru(free{dev=~"sd[a-z]+"}, max) > 0.9 or up == 0)";

std::string Document(const char* query) {
  std::string q = query;
  SplitBinaryOpResult r = SplitBinaryOp(q.data());
  std::string doc = r.r1[0] == '\0' ? r.r0 : "";
  FreeString(r.r0);
  FreeString(r.r1);
  return doc;
}

// What every call below must give: the document of an ordinary call.
const std::string& Expected() {
  static const std::string* doc = new std::string(Document(kQuery));
  return *doc;
}

// Ends the process with status 3 unless a call gives the expected document.
void MustWork() {
  if (Document(kQuery) != Expected()) std::_Exit(3);
}

[[noreturn]] void CallFromAtexitHandler() {
  MustWork();
  std::atexit(MustWork);
  std::exit(0);
}

struct CallsWhenDestroyed {
  ~CallsWhenDestroyed() { MustWork(); }
};

[[noreturn]] void CallFromStaticDestructor() {
  static CallsWhenDestroyed calls;
  MustWork();
  std::exit(0);
}

[[noreturn]] void CallFromThreadLocalDestructor() {
  std::thread t([] {
    thread_local CallsWhenDestroyed calls;
    (void)&calls;
    MustWork();
  });
  t.join();
  std::exit(0);
}

std::atomic<int> keyDestructorCalls{0};

// The library's own per-thread state goes with a key destructor as well;
// this key is made after the library's, so its destructor runs after the
// library's has freed the thread's state.
[[noreturn]] void CallFromKeyDestructor() {
  Expected();
  pthread_key_t key;
  if (pthread_key_create(&key, [](void*) {
        MustWork();
        MustWork();
        keyDestructorCalls.fetch_add(1);
      }) != 0) {
    std::_Exit(4);
  }
  std::thread t([key] {
    MustWork();
    pthread_setspecific(key, &keyDestructorCalls);
  });
  t.join();
  std::_Exit(keyDestructorCalls.load() == 1 ? 0 : 5);
}

TEST(Lifecycle, CallsAsThreadsAndTheProcessEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallFromAtexitHandler(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CallFromStaticDestructor(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CallFromThreadLocalDestructor(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CallFromKeyDestructor(), testing::ExitedWithCode(0), "");
}

// Threads fill the regexp cache (each store takes its lock) while the
// process forks: a child must not find the lock held by a thread it does
// not have. Each child splits a pattern that no thread has seen, so that
// it reads and writes the shared cache under its lock.
//
// Not under AddressSanitizer: its allocator (clang 14's runtime) takes no
// lock around fork, so a child whose parent forked while another thread
// refilled an allocator cache waits for good on the runtime's own lock in
// its first malloc. The release build, on glibc's fork-safe malloc, runs it.
TEST(Lifecycle, ForkWhileThreadsFillTheCache) {
#ifdef PROMSPLIT_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
  Expected();
  std::atomic<bool> stop{false};
  std::vector<std::thread> fillers;
  for (int t = 0; t < 8; ++t) {
    fillers.emplace_back([t, &stop] {
      for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        std::string q = "x{a=~\"t" + std::to_string(t) + "-" + std::to_string(i) + "[0-9]+\"}";
        Document(q.c_str());
      }
    });
  }
  int hung = 0, failed = 0;
  for (int k = 0; k < 10; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);  // a hung child ends with SIGALRM
      MustWork();
      std::string unseen = "x{a=~\"child-" + std::to_string(k) + "[0-9]+\"} > 1 or up";
      std::_Exit(Document(unseen.c_str()).empty() ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++hung;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  stop = true;
  for (std::thread& f : fillers) f.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(failed, 0);
}

long ResidentKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A copy of the library under a path of its own, so that loading it makes
// a second instance beside the one this program links.
class LibraryCopy {
 public:
  explicit LibraryCopy(const char* tag)
      : path_(std::filesystem::temp_directory_path() /
              ("promsplit-" + std::string(tag) + "-" + std::to_string(getpid()) + ".so")) {
    std::filesystem::copy_file(PROMSPLIT_LIBRARY_FILE, path_,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~LibraryCopy() { std::filesystem::remove(path_); }
  const char* path() const { return path_.c_str(); }

 private:
  std::filesystem::path path_;
};

using SplitFn = SplitBinaryOpResult (*)(char*);
using FreeFn = void (*)(char*);

// A plugin host that unloads the library while its pool threads, which
// called it, wind down: each thread's end runs what the library left for
// it, and none of that may run after the library's code is gone. Rounds of
// eight threads that call and end while the main thread unloads.
[[noreturn]] void UnloadWhileThreadsEnd(const char* path) {
  for (int round = 0; round < 200; ++round) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) std::_Exit(4);
    auto split = reinterpret_cast<SplitFn>(dlsym(h, "SplitBinaryOp"));
    auto release = reinterpret_cast<FreeFn>(dlsym(h, "FreeString"));
    if (split == nullptr || release == nullptr) std::_Exit(4);
    std::atomic<int> called{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        std::string q = kQuery;
        SplitBinaryOpResult r = split(q.data());
        if (r.r1[0] != '\0') failed = true;
        release(r.r0);
        release(r.r1);
        called.fetch_add(1);
      });
    }
    while (called.load() < 8) std::this_thread::yield();
    if (dlclose(h) != 0) std::_Exit(5);
    for (std::thread& t : threads) t.join();
    if (failed) std::_Exit(3);
  }
  std::_Exit(0);
}

// Threads that called one instance stay alive while it is unloaded and the
// library loaded again, then call the new one and end.
[[noreturn]] void ThreadsLiveAcrossUnloads(const char* path) {
  std::atomic<int> generation{0};
  std::atomic<SplitFn> split{nullptr};
  std::atomic<FreeFn> release{nullptr};
  std::atomic<int> done{0};
  std::atomic<bool> failed{false};
  constexpr int kThreads = 4, kGenerations = 30;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int g = 1; g <= kGenerations; ++g) {
        while (generation.load() < g) std::this_thread::yield();
        std::string q = kQuery;
        SplitBinaryOpResult r = split.load()(q.data());
        if (r.r1[0] != '\0') failed = true;
        release.load()(r.r0);
        release.load()(r.r1);
        done.fetch_add(1);
      }
    });
  }
  for (int g = 1; g <= kGenerations; ++g) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) std::_Exit(4);
    split = reinterpret_cast<SplitFn>(dlsym(h, "SplitBinaryOp"));
    release = reinterpret_cast<FreeFn>(dlsym(h, "FreeString"));
    generation = g;
    while (done.load() < g * kThreads) std::this_thread::yield();
    if (dlclose(h) != 0) std::_Exit(5);
  }
  for (std::thread& t : threads) t.join();
  std::_Exit(failed ? 3 : 0);
}

TEST(Lifecycle, ThreadsEndWhileTheLibraryUnloads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LibraryCopy copy("unload");
  EXPECT_EXIT(UnloadWhileThreadsEnd(copy.path()), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ThreadsLiveAcrossUnloads(copy.path()), testing::ExitedWithCode(0), "");
}

// Loading a copy of the library and unloading it, with calls that fill its
// cache in between, must give back what each round took. The calls come
// from a thread that ends before the unload, as in a pool.
TEST(Lifecycle, LoadAndUnloadGiveBackWhatTheyTook) {
  LibraryCopy copy("lifecycle");
  auto round = [&copy](int calls) {
    void* h = dlopen(copy.path(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return false;
    auto split = reinterpret_cast<SplitFn>(dlsym(h, "SplitBinaryOp"));
    auto release = reinterpret_cast<FreeFn>(dlsym(h, "FreeString"));
    bool ok = split != nullptr && release != nullptr;
    std::thread caller([&] {
      for (int i = 0; ok && i < calls; ++i) {
        std::string q = "x{a=~\"p" + std::to_string(i) + ".*\"} > 1 or ru(a, b)";
        SplitBinaryOpResult r = split(q.data());
        ok = r.r1[0] == '\0';
        release(r.r0);
        release(r.r1);
      }
    });
    caller.join();
    return dlclose(h) == 0 && ok;
  };
#ifdef PROMSPLIT_UNDER_SANITIZER
  const int rounds = 50;  // the sanitizers keep freed memory for a while
#else
  const int rounds = 1000;
#endif
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(round(i % 2 * 50));
  long before = ResidentKiB();
  for (int i = 0; i < rounds; ++i) ASSERT_TRUE(round(i % 2 * 50)) << "round " << i;
  long after = ResidentKiB();
  std::printf("resident %ld KiB before, %ld KiB after %d rounds\n", before, after, rounds);
#ifndef PROMSPLIT_UNDER_SANITIZER
  EXPECT_LT(after - before, 1024);
#endif
}

}  // namespace
