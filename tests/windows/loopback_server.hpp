// A real HTTP server on the loopback interface, in the test process: it answers each request as
// told, or holds every request without an answer (closed when the server goes).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <string>
#include <thread>

namespace qelto::test {

class loopback_server {
 public:
  // `answer`: the whole HTTP response to send to each request; empty: never answer.
  explicit loopback_server(std::string answer) : answer_(std::move(answer)) {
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
    closesocket(listener_);
    thread_.join();
    if (held_ != INVALID_SOCKET) closesocket(held_);
    WSACleanup();
  }
  [[nodiscard]] std::wstring address(const wchar_t* path = L"/") const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
  }
  [[nodiscard]] int requests() const { return requests_; }

 private:
  void serve() {
    for (;;) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      ++requests_;
      if (answer_.empty()) {
        held_ = client;  // closed when the server goes
        continue;
      }
      send(client, answer_.data(), static_cast<int>(answer_.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  std::string answer_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET held_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

inline std::string response(const std::string& status_line, const std::string& headers) {
  return "HTTP/1.1 " + status_line + "\r\n" + headers + "Content-Length: 2\r\n\r\nok";
}

}  // namespace qelto::test
