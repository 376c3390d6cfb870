// A STUN server of the least kind for the router test bed: it answers every binding request with
// the address and port the request came from, from the address it was sent to. A router daemon
// that asks it learns that nothing stands between its outside address and the internet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ADDRESS PORT\n", argv[0]);
    return 2;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (fd < 0 || ::inet_pton(AF_INET, argv[1], &self.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    std::perror("stun_responder");
    return 1;
  }
  std::array<std::uint8_t, 1500> request{};
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = ::recvfrom(fd, request.data(), request.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &length);
    // A binding request: type 0x0001, then the length, the magic cookie and the transaction.
    if (n < 20 || request[0] != 0x00 || request[1] != 0x01) continue;
    std::array<std::uint8_t, 32> answer{};
    answer[0] = 0x01;  // binding success response
    answer[1] = 0x01;
    answer[3] = 12;                            // one attribute of 4 + 8 bytes
    std::memcpy(&answer[4], &request[4], 16);  // the cookie and the transaction, as they came
    answer[21] = 0x01;                         // MAPPED-ADDRESS
    answer[23] = 8;
    answer[25] = 0x01;  // IPv4
    std::memcpy(&answer[26], &from.sin_port, 2);
    std::memcpy(&answer[28], &from.sin_addr, 4);
    ::sendto(fd, answer.data(), 32, 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}
