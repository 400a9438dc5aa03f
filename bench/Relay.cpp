/*
 * Carries bytes both ways between loopback clients and a target port, each chunk held back by a
 * fixed delay. The constructor binds a listener on a port the kernel picks, opens a wake pipe and
 * starts a thread running Run, which alone owns every connection pair. Each pass of Run writes the
 * chunks that are due and drops finished pairs. It then sleeps in ppoll until there is input, a
 * writable socket with due data, the nearest due time or one second, and then accepts and reads.
 * The destructor writes to the pipe so Run returns, and joins the thread before closing the
 * descriptors.
 */
#include "Relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kMaxConnections = 8;
// Once this many bytes wait in a direction's queue, reading from that side pauses; 16 << 20 is 16
// MiB.
constexpr std::size_t kMaxInFlight = std::size_t(16) << 20;  // bytes waiting, per direction
// Run returns after this long with no accept or read; the thread still has to be joined by the
// destructor.
constexpr auto kIdleLimit = std::chrono::minutes(10);

struct Chunk {
  SteadyClock::time_point due;
  std::vector<char> bytes;
  // Bytes of this chunk already written, so a partial send resumes where it stopped.
  std::size_t sent = 0;
};

struct Direction {
  int from = -1, to = -1;
  std::deque<Chunk> queue;
  std::size_t queued = 0;
  bool closed = false;  // the reading side ended or failed
};

// up.from and down.to hold the client socket, and up.to and down.from the server socket, so
// closing the two up descriptors closes each socket once.
struct Pair {
  Direction up, down;  // client to server, server to client
  bool dead = false;
  ~Pair() {
    ::close(up.from);
    ::close(up.to);
  }
};

void Prepare(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("relay: ") + what + ": " + std::strerror(errno));
}

// Writes what is due; false when the receiving side is gone.
bool Flush(Direction& d, SteadyClock::time_point now) {
  // Every chunk is stamped now plus the same delay, so queue order is also due order, and stopping
  // at the first chunk not yet due is enough.
  while (!d.queue.empty() && d.queue.front().due <= now) {
    Chunk& c = d.queue.front();
    const ssize_t n = ::send(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
    // A would-block or interrupted send keeps the pair; any other error makes the caller mark it
    // dead.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.sent += std::size_t(n);
    // Partial write: stop here and wait for POLLOUT on a later pass.
    if (c.sent < c.bytes.size()) return true;
    d.queued -= c.bytes.size();
    d.queue.pop_front();
  }
  return true;
}

// Reads one chunk; false when the side ended.
bool Read(Direction& d, SteadyClock::time_point due) {
  std::vector<char> buffer(65536);
  const ssize_t n = ::recv(d.from, buffer.data(), buffer.size(), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // Zero is an orderly close and a negative value an error; either one ends this direction.
  if (n <= 0) return false;
  buffer.resize(std::size_t(n));
  d.queued += buffer.size();
  d.queue.push_back({due, std::move(buffer), 0});
  return true;
}

}  // namespace

Relay::Relay(std::uint16_t targetPort, std::chrono::microseconds delay)
    : target_(targetPort), delay_(delay) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Binding port 0 lets the kernel choose the port, and getsockname reads it back into a.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, int(kMaxConnections)) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener_);
    Fail("listen");
  }
  port_ = ntohs(a.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listener_);
    Fail("pipe");
  }
  thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() {
  const char stop = 's';
  // The byte's value is never read: any data on wake_[0] stops Run.
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void Relay::Run() {
  std::vector<std::unique_ptr<Pair>> pairs;
  auto lastTraffic = SteadyClock::now();
  for (;;) {
    auto now = SteadyClock::now();
    for (auto& p : pairs) {
      for (Direction* d : {&p->up, &p->down})
        if (!Flush(*d, now) || (d->closed && d->queue.empty())) p->dead = true;
    }
    std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) { return p->dead; });
    if (now - lastTraffic > kIdleLimit) return;

    // Wait for input, for a blocked write, or for the next chunk to fall due.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    if (pairs.size() < kMaxConnections) fds.push_back({listener_, POLLIN, 0});
    auto next = now + std::chrono::seconds(1);
    for (auto& p : pairs) {
      for (Direction* d : {&p->up, &p->down}) {
        short ev = 0;
        // The socket is added even with no events requested, because poll still reports POLLHUP
        // and POLLERR, which the read loop handles.
        if (!d->closed && d->queued < kMaxInFlight) ev |= POLLIN;
        fds.push_back({d->from, ev, 0});
        if (d->queue.empty()) continue;
        if (d->queue.front().due <= now)
          fds.push_back({d->to, POLLOUT, 0});
        else
          next = std::min(next, d->queue.front().due);
      }
    }
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
    // Example: a wait of 1500000 ns gives 0 s and 1500000 ns.
    timespec ts{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
    if (::ppoll(fds.data(), fds.size(), &ts, nullptr) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    now = SteadyClock::now();

    std::size_t i = 1;
    // Same condition as when fds was built, so index 1 is the listener only if it was polled.
    if (pairs.size() < kMaxConnections && fds[i++].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client < 0 ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in target = Loopback(target_);
      // connect runs before Prepare makes the socket non-blocking, so it waits for the target to
      // accept or refuse.
      if (server >= 0 &&
          ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        Prepare(client);
        Prepare(server);
        auto p = std::make_unique<Pair>();
        p->up.from = p->down.to = client;
        p->up.to = p->down.from = server;
        pairs.push_back(std::move(p));
      } else {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
      }
      lastTraffic = now;
    }
    for (const pollfd& f : fds) {
      if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      for (auto& p : pairs) {
        for (Direction* d : {&p->up, &p->down}) {
          if (d->from != f.fd || d->closed) continue;
          const std::size_t before = d->queue.size();
          if (!Read(*d, now + delay_)) d->closed = true;
          // Only a read that queued a chunk on the client side counts as a client send.
          if (d == &p->up && d->queue.size() > before) ++clientSends_;
          lastTraffic = now;
        }
      }
    }
  }
}
