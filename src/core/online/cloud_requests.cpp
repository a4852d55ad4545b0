#include "online/cloud_requests.hpp"

#include <chrono>

#include "online/cloud_backup.hpp"

namespace online {

namespace {

// The largest record a backup sends: 480 KiB in Base64 and 240 keys of at most 240 bytes. Twice that leaves room
// for a service that escapes every "/" and writes keys in \u escapes; the metadata is a few bytes.
constexpr std::size_t kLargestRecord = 4 * ((kMaxBackupBytes + 2) / 3) + kMaxBackupEntries * (240 + 8) + 4 * net::kKiB;
constexpr std::size_t kCloudRecordCap = 2 * net::kMiB;
static_assert(2 * kLargestRecord <= kCloudRecordCap);

}  // namespace

// Both answers are read as values (the restore reads the record), so a 2xx that is not JSON is an error.

auth::ApiOutcome<json::Value> fetch_cloud_backup(std::string_view base, std::string_view access_token, bool meta_only) {
  return auth::send_for_json(base, access_token,
                             {.method = "GET",
                              .path = meta_only ? "/api/launcher/cloud-backup?meta=1" : "/api/launcher/cloud-backup",
                              .timeout = std::chrono::seconds(15),
                              .max_answer = meta_only ? auth::kApiAnswerCap : kCloudRecordCap,
                              .send_error = "Ошибка загрузки облачного бэкапа"},
                             "Не удалось получить облачный бэкап");
}

auth::ApiOutcome<json::Value> upload_cloud_backup(std::string_view base, std::string_view access_token,
                                                  const BackupMap& files) {
  // The map becomes a nested object, so one file holding the byte "a" is sent as {"files":
  // {"options.txt": "YQ=="}}.
  return auth::send_for_json(base, access_token,
                             {.method = "PUT",
                              .path = "/api/launcher/cloud-backup",
                              .body = json::Value{{"files", files}},
                              .timeout = std::chrono::seconds(20),
                              .send_error = "Ошибка сохранения бэкапа"},
                             "Не удалось сохранить бэкап в облако");
}

}  // namespace online
