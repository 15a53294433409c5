// A real HTTP server on the loopback interface, in the test process: it answers each request as
// told, holds every request without an answer (closed when the server goes), or sends its answer
// a byte at a time; it notices when the client lets go of a connection it is holding or feeding.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qelto::test {

class loopback_server {
 public:
  // `answer`: the whole HTTP response to send to each request; empty: never answer.
  // `byte_interval`: when not zero, the answer goes out one byte at a time, this far apart.
  explicit loopback_server(std::string answer,
                           std::chrono::milliseconds byte_interval = std::chrono::milliseconds(0))
      : answer_(std::move(answer)), byte_interval_(byte_interval) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  loopback_server(const loopback_server&) = delete;
  loopback_server& operator=(const loopback_server&) = delete;
  ~loopback_server() {
    stopping_ = true;
    closesocket(listener_);
    close_held();  // ends a wait for a held client's close
    thread_.join();
    WSACleanup();
  }
  [[nodiscard]] std::wstring address(const wchar_t* path = L"/",
                                     const wchar_t* scheme = L"http") const {
    return std::wstring(scheme) + L"://127.0.0.1:" + std::to_wstring(port_) + path;
  }
  [[nodiscard]] int requests() const { return requests_; }
  // Whether the client has closed the connection that this server holds or feeds, waiting up
  // to `limit` for it.
  [[nodiscard]] bool client_left_within(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!client_left_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return client_left_;
  }

 private:
  void serve() {
    for (;;) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      held_ = client;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      ++requests_;
      if (answer_.empty()) {
        // Held: whatever comes next is the client's close (or the server's own end).
        while (recv(client, buffer, sizeof(buffer), 0) > 0) {
        }
        if (!stopping_) client_left_ = true;
      } else if (byte_interval_.count() > 0) {
        feed_slowly(client);
      } else {
        send(client, answer_.data(), static_cast<int>(answer_.size()), 0);
        shutdown(client, SD_SEND);
      }
      close_held();
    }
  }

  void feed_slowly(SOCKET client) {
    for (const char byte : answer_) {
      if (stopping_) return;
      if (send(client, &byte, 1, 0) != 1 || peer_closed(client)) {
        client_left_ = true;
        return;
      }
      std::this_thread::sleep_for(byte_interval_);
    }
  }

  static bool peer_closed(SOCKET client) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval now{0, 0};
    char byte = 0;
    return select(0, &readable, nullptr, nullptr, &now) == 1 && recv(client, &byte, 1, 0) <= 0;
  }

  void close_held() {
    const SOCKET held = held_.exchange(INVALID_SOCKET);
    if (held != INVALID_SOCKET) closesocket(held);
  }

  std::string answer_;
  std::chrono::milliseconds byte_interval_;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<SOCKET> held_{INVALID_SOCKET};
  unsigned short port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> client_left_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

inline std::string response(const std::string& status_line, const std::string& headers) {
  return "HTTP/1.1 " + status_line + "\r\n" + headers + "Content-Length: 2\r\n\r\nok";
}

}  // namespace qelto::test
