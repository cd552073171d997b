#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane::json {

Value Codec<InspectorSessionBatch>::write(const InspectorSessionBatch& batch, DateForm form) {
  Value v = Value::object();
  v["sessions"] = writeRecords(batch.sessions, form);
  v["cursor"] = batch.cursor;
  v["missed"] = batch.missed;
  return v;
}

InspectorSessionBatch Codec<InspectorSessionBatch>::read(const Reader& r, DateForm form) {
  InspectorSessionBatch batch;
  batch.sessions = readRecords<InspectorSession>(r.array("sessions"), r.describe("sessions"), form);
  batch.cursor = r.integer<std::int64_t>("cursor");
  batch.missed = r.boolean("missed");
  return batch;
}

}  // namespace corvane::json
