#include "corvane/app/inspector/composer/SecretServiceItems.hpp"

#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {

struct SecretServiceItems::Schema {
  SecretSchema schema{};
};

namespace {

std::string takeMessage(GError* error) {
  std::string message = error && error->message ? error->message : "the keyring did not answer";
  if (error) g_error_free(error);
  return message;
}

GHashTable* attributesOf(const std::string& attribute, std::string_view key, std::string& keyText) {
  keyText.assign(key);
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>(attribute.c_str()), const_cast<char*>(keyText.c_str()));
  return table;
}

}  // namespace

SecretServiceItems::SecretServiceItems(std::string schema, std::string attribute, std::string label)
    : schemaName_(std::move(schema)), attribute_(std::move(attribute)), label_(std::move(label)), schema_(new Schema) {
  schema_->schema.name = schemaName_.c_str();
  // Items are found by the attribute alone, so another program's schema name cannot hide them.
  schema_->schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema_->schema.attributes[0] = {attribute_.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretServiceItems::~SecretServiceItems() { delete schema_; }

void SecretServiceItems::disconnect() { secret_service_disconnect(); }

bool SecretServiceItems::available() {
  // Without a session bus GLib would try to start one; there is then no keyring to ask.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((address == nullptr || *address == '\0') &&
      (runtime == nullptr || !std::filesystem::exists(std::filesystem::path(runtime) / "bus"))) {
    return false;
  }
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (service == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  // The bus may be there without a keyring: ask whether anyone owns the service's name.
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  GVariant* owner =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  bool owned = false;
  if (owner) {
    gboolean has = FALSE;
    g_variant_get(owner, "(b)", &has);
    owned = has;
    g_variant_unref(owner);
  }
  if (error) g_error_free(error);
  // An activatable service counts too: the bus starts it at the first call.
  if (!owned) {
    GVariant* names = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (names) {
      GVariantIter* iter = nullptr;
      const char* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (g_variant_iter_next(iter, "&s", &name)) {
        if (std::string_view(name) == "org.freedesktop.secrets") owned = true;
      }
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  g_object_unref(service);
  return owned;
}

std::expected<std::optional<std::string>, std::string> SecretServiceItems::read(std::string_view key) const {
  std::string keyText;
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes(attributesOf(attribute_, key, keyText),
                                                                        &g_hash_table_unref);
  GError* error = nullptr;
  gchar* found = secret_password_lookupv_sync(&schema_->schema, attributes.get(), nullptr, &error);
  if (error) return std::unexpected(takeMessage(error));
  if (found == nullptr) return std::optional<std::string>();
  std::string secret = found;
  secret_password_free(found);
  if (!isWellFormedUtf8(secret)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(secret));
}

std::expected<void, std::string> SecretServiceItems::write(std::string_view key, std::string_view secret) const {
  std::string keyText;
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes(attributesOf(attribute_, key, keyText),
                                                                        &g_hash_table_unref);
  const std::string value(secret);
  GError* error = nullptr;
  // Storing under the same attributes replaces the item's secret rather than adding a second item.
  if (!secret_password_storev_sync(&schema_->schema, attributes.get(), SECRET_COLLECTION_DEFAULT, label_.c_str(),
                                   value.c_str(), nullptr, &error)) {
    return std::unexpected(takeMessage(error));
  }
  return {};
}

std::expected<void, std::string> SecretServiceItems::remove(std::string_view key) const {
  std::string keyText;
  std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes(attributesOf(attribute_, key, keyText),
                                                                        &g_hash_table_unref);
  GError* error = nullptr;
  secret_password_clearv_sync(&schema_->schema, attributes.get(), nullptr, &error);
  if (error) return std::unexpected(takeMessage(error));
  return {};
}

}  // namespace corvane
