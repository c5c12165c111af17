// RE2's logging for the WebAssembly build: the same macros as RE2's own
// util/logging.h, writing each piece to stderr as it comes instead of
// through std::ostringstream. A string stream brings the whole of the C++
// locale machinery (money, time and number facets, scanf) into the module,
// a third of its code; the library never lets RE2 log (log_errors is
// false), so only a broken invariant of RE2 writes, just before it aborts.
// deps.sh puts this folder before RE2's own on the include path.
#ifndef UTIL_LOGGING_H_
#define UTIL_LOGGING_H_

#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <type_traits>

#include "util/util.h"

#define DCHECK(condition) assert(condition)
#define DCHECK_EQ(val1, val2) assert((val1) == (val2))
#define DCHECK_NE(val1, val2) assert((val1) != (val2))
#define DCHECK_LE(val1, val2) assert((val1) <= (val2))
#define DCHECK_LT(val1, val2) assert((val1) < (val2))
#define DCHECK_GE(val1, val2) assert((val1) >= (val2))
#define DCHECK_GT(val1, val2) assert((val1) > (val2))

#define CHECK(x) \
  if (x) {       \
  } else         \
    LogMessageFatal(__FILE__, __LINE__).stream() << "Check failed: " #x
#define CHECK_LT(x, y) CHECK((x) < (y))
#define CHECK_GT(x, y) CHECK((x) > (y))
#define CHECK_LE(x, y) CHECK((x) <= (y))
#define CHECK_GE(x, y) CHECK((x) >= (y))
#define CHECK_EQ(x, y) CHECK((x) == (y))
#define CHECK_NE(x, y) CHECK((x) != (y))

#define LOG_INFO LogMessage(__FILE__, __LINE__)
#define LOG_WARNING LogMessage(__FILE__, __LINE__)
#define LOG_ERROR LogMessage(__FILE__, __LINE__)
#define LOG_FATAL LogMessageFatal(__FILE__, __LINE__)
#define LOG_QFATAL LOG_FATAL

#ifdef NDEBUG
#define LOG_DFATAL LOG_ERROR
#else
#define LOG_DFATAL LOG_FATAL
#endif

#define LOG(severity) LOG_##severity.stream()

#define VLOG(x)  \
  if ((x) > 0) { \
  } else         \
    LOG_INFO.stream()

// Writes what is streamed into it to stderr: texts as they are, integers
// (and enumerations) in decimal, anything else as "?".
class LogStream {
 public:
  LogStream& operator<<(const char* s) {
    fputs(s, stderr);
    return *this;
  }
  LogStream& operator<<(const std::string& s) {
    fwrite(s.data(), 1, s.size(), stderr);
    return *this;
  }
  LogStream& operator<<(char c) {
    fputc(c, stderr);
    return *this;
  }
  // RE2 is C++11: no if constexpr.
  template <typename T>
  typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value, LogStream&>::type
  operator<<(T v) {
    fprintf(stderr, "%lld", static_cast<long long>(v));
    return *this;
  }
  template <typename T>
  typename std::enable_if<!std::is_integral<T>::value && !std::is_enum<T>::value, LogStream&>::type
  operator<<(const T&) {
    fputs("?", stderr);
    return *this;
  }
};

class LogMessage {
 public:
  LogMessage(const char* file, int line) { stream_ << file << ":" << line << ": "; }
  ~LogMessage() { stream_ << "\n"; }
  LogStream& stream() { return stream_; }

 private:
  LogStream stream_;

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
};

class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line) : LogMessage(file, line) {}
  ATTRIBUTE_NORETURN ~LogMessageFatal() {
    fputs("\n", stderr);
    abort();
  }

 private:
  LogMessageFatal(const LogMessageFatal&) = delete;
  LogMessageFatal& operator=(const LogMessageFatal&) = delete;
};

#endif  // UTIL_LOGGING_H_
