// Walks a command line of options written "--name value" or "--name=value".
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace riverlink::app {

class OptionCursor {
 public:
  explicit OptionCursor(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  // Moves to the next option; false when there is none.
  bool next() {
    if (next_ >= arguments_.size()) return false;
    argument_ = arguments_[next_++];
    name_ = argument_;
    inlineValue_.reset();
    if (auto eq = argument_.find('=');
        argument_.starts_with("--") && eq != std::string_view::npos) {
      name_ = argument_.substr(0, eq);
      inlineValue_ = argument_.substr(eq + 1);
    }
    return true;
  }

  std::string_view argument() const { return argument_; }  // as written
  std::string_view name() const { return name_; }          // without its "=value"
  bool hasInlineValue() const { return inlineValue_.has_value(); }

  // The option's value: what follows its "=", or else the next argument, which it takes.
  std::optional<std::string_view> value() {
    if (inlineValue_) return inlineValue_;
    if (next_ < arguments_.size()) return arguments_[next_++];
    return std::nullopt;
  }

 private:
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  std::string_view argument_, name_;
  std::optional<std::string_view> inlineValue_;
};

}  // namespace riverlink::app
