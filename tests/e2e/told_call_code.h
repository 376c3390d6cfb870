// The call code a waiting program tells its standard error, read from the file it writes to.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

namespace riverlink::e2e {

// "K7P4QX" from the program's last "waiting for a call: ... 127.0.0.1:2400/K7P4QX ..." line, as
// soon as there is one with a code other than `earlier` (a wait before); empty if none comes
// within `limit`.
inline std::string toldCallCode(const std::filesystem::path& output,
                                std::chrono::milliseconds limit = std::chrono::seconds(15),
                                const std::string& earlier = {}) {
  const std::regex invitation(R"(waiting for a call: .*:[0-9]+/([A-Z0-9]{6}))");
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    std::ifstream in(output);
    std::string line, last;
    std::smatch found;
    while (std::getline(in, line)) {
      if (std::regex_search(line, found, invitation)) last = found[1];
    }
    if (!last.empty() && last != earlier) return last;
  }
  return {};
}

}  // namespace riverlink::e2e
