// The sealed call's first bytes and its records, driven by arbitrary bytes: each side of the
// exchange and of the return hears what the input says, cut where the input says; then a
// session that got through has its records carried with changes, insertions and cuts the input
// chooses. Nothing may crash or read out of bounds, no arbitrary reply gets a side through, and
// every record that opens is the next one the far side sealed, as it sealed it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "line/virtual_modem/seal/sealed_handshake.h"

using namespace riverlink::line::virtual_modem::seal;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return bytes_.empty(); }
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    auto value = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return value;
  }
  std::string take(std::size_t n) {
    n = std::min(n, bytes_.size());
    std::string taken(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return taken;
  }

 private:
  std::string_view bytes_;
};

constexpr std::string_view kCode = "K7P4QX";

// Feeds `bytes` to `hear` in the pieces the input chooses, as the network may cut them.
template <typename Hear>
auto hearInPieces(Input& in, std::string_view bytes, Hear hear) {
  std::string heard;
  auto state = hear(heard);
  while (heard.size() < bytes.size()) {
    std::size_t piece = 1 + in.byte() % 40;
    heard.append(bytes.substr(heard.size(), piece));
    state = hear(heard);
  }
  return state;
}

void strangers(Input& in) {
  // The waiting side hears an arbitrary greeting, then arbitrary confirmation or proof bytes.
  const std::string greeting = in.take(in.byte() % 48);
  const auto kind = AnswererExchange::readGreeting(greeting);
  check(kind == AnswererExchange::Greeting::malformed || AnswererExchange::mayBeSealed(greeting));
  const std::string after = in.take(in.byte() % 48);
  if (kind == AnswererExchange::Greeting::fresh) {
    AnswererExchange answerer(greeting, kCode);
    const std::string reply = answerer.reply();
    check(reply.empty() || reply.size() == kSealedReplySize);
    auto state = hearInPieces(in, after, [&](std::string_view b) { return answerer.hear(b); });
    check(state != AnswererExchange::State::through);
  } else if (kind == AnswererExchange::Greeting::returning) {
    AnswererReturn answerer(greeting, Secret{7});
    check(answerer.reply().size() == kReturnReplySize);
    auto state = hearInPieces(in, after, [&](std::string_view b) { return answerer.hear(b); });
    check(state != AnswererReturn::State::through);
  }
  // The calling side hears an arbitrary reply: never through without the far side's secret.
  const std::string reply = in.take(in.byte() % 96);
  CallerExchange caller(kCode, in.byte() & 1);
  auto fresh = hearInPieces(in, reply, [&](std::string_view b) { return caller.hear(b); });
  check(fresh != CallerExchange::State::through);
  CallerReturn comingBack(Secret{7});
  auto back = hearInPieces(in, reply, [&](std::string_view b) { return comingBack.hear(b); });
  check(back != CallerReturn::State::through);
}

struct Sealed {
  RecordType type;
  std::string payload;
};

// A session that got through: the caller's records carried to the answerer as the input says.
void records(Input& in, Session caller, Session answerer) {
  std::vector<Sealed> sent;  // in the order sealed, one per record
  std::string onTheWay;
  std::size_t opened = 0;
  bool broken = false;
  while (!in.empty()) {
    switch (in.byte() % 6) {
      case 0: {
        std::string payload = in.take(1 + in.byte() % 64);
        onTheWay += caller.send.seal(RecordType::data, payload);
        sent.push_back({RecordType::data, payload});
        break;
      }
      case 1: {
        const RecordType types[] = {RecordType::heartbeat, RecordType::hangUp, RecordType::accepted,
                                    RecordType::busy};
        RecordType type = types[in.byte() % 4];
        onTheWay += caller.send.seal(type);
        sent.push_back({type, {}});
        break;
      }
      case 2:
        if (!onTheWay.empty()) {
          std::size_t at = (in.byte() << 8 | in.byte()) % onTheWay.size();
          onTheWay[at] = static_cast<char>(onTheWay[at] ^ (1 | in.byte()));
        }
        break;
      case 3:
        onTheWay.insert(std::min<std::size_t>(in.byte(), onTheWay.size()), in.take(in.byte() % 8));
        break;
      default: {
        // Delivered: as a raw call reads (no more than the opener wants) or in any piece.
        std::size_t piece = in.byte() & 1 ? answerer.receive.wanted() : 1 + in.byte() % 200;
        piece = std::min(piece, onTheWay.size());
        answerer.receive.feed(std::string_view(onTheWay).substr(0, piece));
        onTheWay.erase(0, piece);
        RecordOpener::Record record;
        for (;;) {
          auto state = answerer.receive.next(record);
          if (state == RecordOpener::State::broken) broken = true;
          if (state != RecordOpener::State::record) break;
          check(!broken && opened < sent.size());
          check(record.type == sent[opened].type && record.payload == sent[opened].payload);
          ++opened;
        }
        check(!broken || answerer.receive.wanted() == 0);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  strangers(in);
  // The real pair, on the same code: through on both sides, as the wire cuts it.
  CallerExchange caller(kCode, in.byte() & 1);
  const std::string greeting = caller.greeting();
  check(AnswererExchange::readGreeting(greeting) == AnswererExchange::Greeting::fresh);
  AnswererExchange answerer(greeting, kCode);
  auto heard =
      hearInPieces(in, answerer.reply(), [&](std::string_view b) { return caller.hear(b); });
  check(heard == CallerExchange::State::through);
  check(answerer.hear(caller.confirmation()) == AnswererExchange::State::through);
  Session callerSession = caller.session(), answererSession = answerer.session();
  check(callerSession.returnSecret == answererSession.returnSecret);
  if (in.byte() & 1) {
    // Brought back after a drop: fresh keys from the return.
    CallerReturn back(callerSession.returnSecret);
    AnswererReturn takesBack(back.greeting(), answererSession.returnSecret);
    check(back.hear(takesBack.reply()) == CallerReturn::State::through);
    check(takesBack.hear(back.proof()) == AnswererReturn::State::through);
    callerSession = back.session();
    answererSession = takesBack.session();
  }
  records(in, callerSession, answererSession);
  return 0;
}
