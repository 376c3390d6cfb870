/*
 * Joins the modem's computer numbers to the engine adapter. An empty path is replaced by the usual
 * one when the answerer is made, and that path then serves both the calls and the wording of a
 * failure. Each call starts an engine of its own, so calls share nothing here but the path.
 */
#include "engine/modem_answerer.h"

#include "engine/engine_adapter.h"
#include "engine/strength.h"
#include "hayes/dial_number.h"

namespace riverlink::engine {

// The modem's local numbers dial exactly the levels the engine plays.
static_assert(hayes::kLowestComputerLevel == kLowestLevel);
static_assert(hayes::kHighestComputerLevel == kHighestLevel);
static_assert(hayes::kUsualComputerLevel == kDefaultLevel);

namespace {

class EngineAnswerer : public hayes::LocalAnswerer {
 public:
  explicit EngineAnswerer(std::string enginePath) : enginePath_(std::move(enginePath)) {}

  void answer(os::UniqueFd line, int stopFd, int level,
              const std::function<void(std::optional<std::string>)>& ready) const override {
    // Returns only when the call has ended or the engine failed to start.
    runEngineCall(std::move(line), stopFd, {enginePath_, level}, ready);
  }
  std::string missingNotice(const std::string& reason) const override {
    return engineMissingNotice(enginePath_, reason);
  }

 private:
  std::string enginePath_;
};

}  // namespace

std::shared_ptr<const hayes::LocalAnswerer> modemAnswerer(std::string enginePath) {
  if (enginePath.empty()) enginePath = kDefaultEnginePath;
  return std::make_shared<EngineAnswerer>(std::move(enginePath));
}

std::string engineMissingNotice(const std::string& enginePath, const std::string& reason) {
  std::string text;
  // With any other path the reason itself is shown, even one that begins the same way.
  if (enginePath == kDefaultEnginePath && reason.starts_with("no engine")) {
    text = "The engine is not installed: sudo apt install fairy-stockfish";
  } else {
    text = "The engine did not start: " + reason;
  }
  // Tested first because resize would pad a shorter text with null characters.
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace riverlink::engine
