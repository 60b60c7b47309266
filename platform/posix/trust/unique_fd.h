// A descriptor owned by one object at a time, closed when the object ends.
#pragma once

#include <errno.h>
#include <unistd.h>

namespace platform {
namespace posix {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  /// Gives the descriptor up without closing it.
  int Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  /// Closes what is held (keeping errno) and holds fd instead.
  void Reset(int fd = -1) {
    if (m_fd >= 0 && m_fd != fd) {
      int error = errno;
      close(m_fd);
      errno = error;
    }
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

}  // namespace posix
}  // namespace platform
