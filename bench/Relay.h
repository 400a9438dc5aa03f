#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A TCP relay on loopback between database clients and the local server, standing in for a
// slow link: every chunk read from one side reaches the other side a fixed delay later, in
// order. Chunks sent by clients are counted (one chunk is one request on the wire, or a few
// the client sent together). Bounded: a few connections, a cap on bytes in flight, and it
// stops by itself after a spell with no traffic, or when the object goes.
class Relay {
 public:
  Relay(std::uint16_t targetPort, std::chrono::microseconds delay);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The loopback port clients connect to.
  std::uint16_t Port() const { return port_; }
  // Chunks relayed from clients to the server so far.
  long long ClientSends() const { return clientSends_.load(); }

 private:
  void Run();

  int listener_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that tells the thread to stop
  std::uint16_t port_ = 0;
  std::uint16_t target_;
  std::chrono::microseconds delay_;
  std::atomic<long long> clientSends_{0};
  std::thread thread_;
};
