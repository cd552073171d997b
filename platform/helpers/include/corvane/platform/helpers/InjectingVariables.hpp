#pragma once
// The variables of a starting environment known to hand code to a loader: the filter's vouching
// refuses a process whose starting environment holds one, and the application and corvanectl,
// which keep only an allow-list of variables anyway (StartEnvironment), start again without them
// so that their starting environment shows none.

#include <array>
#include <string_view>

namespace corvane {

// The variables of a starting environment that make the dynamic loader, the C library or a
// toolkit load code, or code-like files, from where the caller says. Every LD_ name counts, not
// only those known today (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT, LD_ORIGIN_PATH, LD_PROFILE,
// LD_DEBUG_OUTPUT, LD_DYNAMIC_WEAK, LD_HWCAP_MASK, ...), but LD_BIND_NOW: it only has every
// symbol bound at start instead of on first use, from the same libraries.
struct InjectingVariable {
  std::string_view name;
  bool prefix;
  std::string_view loader;
};

inline constexpr std::array injectingVariables{
    InjectingVariable{"LD_", true, "the dynamic loader"},
    InjectingVariable{"GLIBC_TUNABLES", false, "the C library, which then changes how it loads and runs code"},
    InjectingVariable{"GCONV_PATH", false, "the C library's character set conversion, which loads modules"},
    InjectingVariable{"QT_PLUGIN_PATH", false, "Qt's plugin loader"},
    InjectingVariable{"QT_QPA_PLATFORM_PLUGIN_PATH", false, "Qt's platform plugin loader"},
    InjectingVariable{"QML_IMPORT_PATH", false, "the QML engine, which runs the QML it finds there"},
    InjectingVariable{"QML2_IMPORT_PATH", false, "the QML engine, which runs the QML it finds there"},
    InjectingVariable{"QML_DISK_CACHE_PATH", false, "the QML engine, which runs the compiled QML cached there"},
    InjectingVariable{"QT_QUICK_CONTROLS_STYLE_PATH", false, "the QML engine, which runs the styles it finds there"},
    InjectingVariable{"GIO_MODULE_DIR", false, "GLib's module loader"},
    InjectingVariable{"GIO_EXTRA_MODULES", false, "GLib's module loader"},
    InjectingVariable{"GTK_PATH", false, "GTK's module loader"},
    InjectingVariable{"GTK_MODULES", false, "GTK's module loader"},
    InjectingVariable{"GTK3_MODULES", false, "GTK's module loader"},
    InjectingVariable{"GTK_IM_MODULE_FILE", false, "GTK's input method loader"},
    InjectingVariable{"GTK_EXE_PREFIX", false, "GTK's module loader"},
    InjectingVariable{"GDK_PIXBUF_MODULEDIR", false, "the image loader of GTK"},
    InjectingVariable{"GDK_PIXBUF_MODULE_FILE", false, "the image loader of GTK"},
    InjectingVariable{"GST_PLUGIN_PATH", true, "GStreamer's plugin loader"},
    InjectingVariable{"GST_PLUGIN_SYSTEM_PATH", true, "GStreamer's plugin loader"},
    InjectingVariable{"GST_PLUGIN_SCANNER", true, "GStreamer, which runs that program"},
    InjectingVariable{"LIBGL_DRIVERS_PATH", false, "the OpenGL driver loader"},
    InjectingVariable{"EGL_DRIVERS_PATH", false, "the EGL driver loader"},
    InjectingVariable{"__EGL_VENDOR_LIBRARY_DIRS", false, "the EGL vendor library loader"},
    InjectingVariable{"__EGL_VENDOR_LIBRARY_FILENAMES", false, "the EGL vendor library loader"},
    InjectingVariable{"GBM_BACKENDS_PATH", false, "the graphics buffer backend loader"},
    InjectingVariable{"VK_ICD_FILENAMES", false, "the Vulkan driver loader"},
    InjectingVariable{"VK_DRIVER_FILES", false, "the Vulkan driver loader"},
    InjectingVariable{"VK_ADD_DRIVER_FILES", false, "the Vulkan driver loader"},
    InjectingVariable{"VK_LAYER_PATH", false, "the Vulkan layer loader"},
    InjectingVariable{"VK_ADD_LAYER_PATH", false, "the Vulkan layer loader"},
    InjectingVariable{"LIBVA_DRIVERS_PATH", false, "the video acceleration driver loader"},
    InjectingVariable{"VDPAU_DRIVER_PATH", false, "the video acceleration driver loader"},
    InjectingVariable{"SPA_PLUGIN_DIR", false, "PipeWire's plugin loader"},
    InjectingVariable{"SPA_SUPPORT_LIB", false, "PipeWire's support library loader"},
    InjectingVariable{"PIPEWIRE_MODULE_DIR", false, "PipeWire's module loader"},
    InjectingVariable{"PIPEWIRE_CONFIG_DIR", false, "PipeWire, whose configuration names the modules it loads"},
    InjectingVariable{"OPENSSL_CONF", false, "OpenSSL, whose configuration loads engines and providers"},
    InjectingVariable{"OPENSSL_MODULES", false, "OpenSSL's provider loader"},
    InjectingVariable{"OPENSSL_ENGINES", false, "OpenSSL's engine loader"},
};

// Whether a variable of this name is one of the list (LD_BIND_NOW is not).
bool isInjectingVariable(std::string_view name);

}  // namespace corvane
