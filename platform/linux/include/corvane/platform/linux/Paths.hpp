#pragma once
// Where the system keeps its files on this machine. Each place is a setting read from the
// environment at each call (tests point them at folders of their own); the defaults are the
// installed places. A setting that is empty or not an absolute path is ignored.

#include <expected>
#include <filesystem>
#include <string_view>

#include "corvane/platform/FileError.hpp"

namespace corvane::paths {

// CORVANE_RUN_DIR: the service sockets, default /run/corvane.
std::filesystem::path runDirectory();
// "<run directory>/<service>.sock", the socket of one service.
std::filesystem::path serviceSocket(std::string_view service);
// CORVANE_GROUP_DIR: the filter's files (rules, settings, indexes), default /var/lib/corvane/group.
std::filesystem::path groupDirectory();
// CORVANE_SYSTEM_DIR: the helpers' root-owned state, default /var/lib/corvane/system.
std::filesystem::path systemDirectory();
// CORVANE_KEYCHAIN_DIR: the filter's private keys (root's keychain), default /var/lib/corvane/keychain.
std::filesystem::path keychainDirectory();
// CORVANE_ETC_DIR: identity manifests, managed preferences, filter.json; default /etc/corvane.
std::filesystem::path etcDirectory();

// $HOME, else the user's entry in the password database.
std::expected<std::filesystem::path, FileError> homeDirectory();
// $XDG_DATA_HOME, else ~/.local/share.
std::expected<std::filesystem::path, FileError> dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::expected<std::filesystem::path, FileError> configHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::expected<std::filesystem::path, FileError> cacheHome();
// The application's and widget's files: <data home>/corvane/group.
std::expected<std::filesystem::path, FileError> applicationGroupDirectory();
// The application's preferences: <config home>/corvane.
std::expected<std::filesystem::path, FileError> applicationConfigDirectory();

// A folder only this user can use, for when the usual one is unavailable: $XDG_RUNTIME_DIR/corvane
// (created 0700), else a folder made by mkdtemp under $TMPDIR or /tmp, kept for the rest of the
// process. Never a fixed name in a shared folder. A folder that is a symbolic link, belongs to
// another user or has a mode other than 0700 is refused (Kind::unsafe).
std::expected<std::filesystem::path, FileError> privateDirectory();

// The folder `folder` of a fixed name, for what this user's processes must find at the same place:
// made 0700 when missing, and refused (Kind::unsafe) when it is a symbolic link, not a folder,
// another user's or has a mode other than 0700, as privateDirectory refuses one. A fixed name in
// a folder others may write to can be taken first by another user: such a refusal then says so.
std::expected<std::filesystem::path, FileError> ownPrivateFolder(const std::filesystem::path& folder);

}  // namespace corvane::paths
