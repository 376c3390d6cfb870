/*
 * Turns the events the game sends through state.boardLog into record text and appends it to one
 * file. The constructor hooks the keeper in and writes the header with the starting grid; each
 * event then passes through record_ for its wording and through write for the file. The destructor
 * unhooks, writes the ending and lets go of the file. Once stopped_ is set nothing more is
 * written, while the events still arrive and the game runs on.
 */
#include "flow/record_keeper.h"

#include <cstdio>
#include <ostream>

#include "record/pgn_reader.h"

namespace riverlink::flow {

namespace {

constexpr std::string_view kRecordFolder = "games";

std::string twoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Runs once, as the record opens, so thisPc must already say which end of the call this is; with
// onePc the first site stands.
record::RecordHeader headerFor(const game::GameState& state, const device::LocalTime& time) {
  std::string site = "Riverlink, one PC";
  if (state.thisPc == game::Player::caller) site = "Riverlink, the caller's PC";
  if (state.thisPc == game::Player::answerer) site = "Riverlink, the answerer's PC";
  return {site,
          std::to_string(time.year) + "." + twoDigits(time.month) + "." + twoDigits(time.day)};
}

}  // namespace

std::string recordFileName(const device::LocalTime& time) {
  return std::to_string(time.year) + "-" + twoDigits(time.month) + "-" + twoDigits(time.day) + "_" +
         twoDigits(time.hour) + "-" + twoDigits(time.minute) + "-" + twoDigits(time.second) +
         ".pgn";
}

RecordKeeper::RecordKeeper(device::Pc& pc, game::GameState& state, std::ostream& report)
    : RecordKeeper(state,
                   pc.files.createAppendFile(kRecordFolder, recordFileName(pc.files.localTime())),
                   pc.files.localTime(), report) {}

RecordKeeper::RecordKeeper(game::GameState& state, std::unique_ptr<device::AppendFile> file,
                           const device::LocalTime& time, std::ostream& report)
    : state_(state), file_(std::move(file)), report_(report), record_(headerFor(state, time)) {
  // The state keeps a bare pointer to this keeper, so it has to outlive the keeper for the
  // destructor to clear it.
  state_.boardLog = this;
  write(record_.begin(state_.grid));
}

RecordKeeper::~RecordKeeper() {
  // Unhooked first, so that no event can reach a keeper that is being taken apart.
  state_.boardLog = nullptr;
  write(record_.end());
  file_.reset();  // the last entries written, or given up on
}

void RecordKeeper::checkFile() {
  // Leaving here once stopped keeps the report to a single line, whichever cause stopped the
  // record.
  if (stopped_) return;
  std::string failure = file_->failure();
  if (failure.empty()) return;
  stopped_ = true;
  report_ << "riverlink: the game record " << file_->name() << " has stopped (" << failure
          << "); the game goes on without it\n";
  report_.flush();
}

void RecordKeeper::write(const std::string& text) {
  checkFile();
  if (stopped_ || text.empty()) return;
  // A peer that floods the line with messages or positions must not fill the disk: the record
  // stops where riverlink-fen would no longer read it.
  if (written_ + text.size() > record::kMaxRecordSize) {
    stopped_ = true;
    report_ << "riverlink: the game record " << file_->name()
            << " has stopped (it has grown to its largest size); the game goes on without it\n";
    report_.flush();
    return;
  }
  // Counts the bytes handed to append; the size limit and the rewrite test both rely on it.
  written_ += text.size();
  file_->append(text);
  // A move that ended the game: its result over the one its header gave, if that was written.
  if (auto rewrite = record_.takeRewrite();
      rewrite && rewrite->offset + rewrite->text.size() <= written_)
    file_->rewrite(rewrite->offset, rewrite->text);
  // Asked again so that a failure already known after this entry is reported now, not at the next
  // one.
  checkFile();
}

void RecordKeeper::pieceMoving(const game::Grid& before, int sc, int sr, int dc, int dr) {
  write(record_.pieceMoving(before, sc, sr, dc, dr));
}

void RecordKeeper::positionSet(const game::Grid& after, game::PositionChange change,
                               game::Player by) {
  write(record_.positionSet(after, change, by));
}

void RecordKeeper::messageLine(std::string_view text, game::Player from) {
  write(record_.messageLine(text, from));
}

}  // namespace riverlink::flow
