// The two requests of the cloud backup: the stored record (whole, or its metadata) and the upload of a new one.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "auth/api.hpp"
#include "json/strict.hpp"

namespace online {

// Backup key (a path relative to the game folder, "/" between its parts) -> the file in standard Base64.
using BackupMap = std::map<std::string, std::string>;

// GET {base}/api/launcher/cloud-backup (with "?meta=1" for the metadata only), bearer token, 15 s.
auth::ApiOutcome<json::Value> fetch_cloud_backup(std::string_view base, std::string_view access_token, bool meta_only);

// PUT {base}/api/launcher/cloud-backup with {"files": map}, bearer token, 20 s.
auth::ApiOutcome<json::Value> upload_cloud_backup(std::string_view base, std::string_view access_token,
                                                  const BackupMap& files);

}  // namespace online
