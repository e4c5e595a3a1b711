#include "app/trace.h"

#include "platform/core/log.h"

#include <cmath>

namespace lw::app {

void Trace::Write(const char* type, const nlohmann::ordered_json& fields) {
  if (!out_) return;
  nlohmann::ordered_json line;
  // Microseconds are plenty, and keep 0.30000000000000004 out of the trace.
  line["t"] = std::round(time_ * 1e6) / 1e6;
  line["f"] = frame_;
  line["type"] = type;
  // Long texts (a stored value of 64 KiB, a label) are cut like log lines.
  if (fields.is_object())
    for (const auto& [k, v] : fields.items())
      line[k] = v.is_string() && v.get_ref<const std::string&>().size() > kMaxLogLineBytes
                    ? nlohmann::ordered_json(ClipText(v.get_ref<const std::string&>()))
                    : v;
  // Replace, not throw, on text that is not UTF-8 (a log line can carry anything).
  *out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace lw::app
