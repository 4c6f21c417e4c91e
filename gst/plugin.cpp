// The zetconv plugin: five video filters around the ZetConv2 library.
#include "zcgst.h"

#ifndef PACKAGE
// GST_PLUGIN_DEFINE needs PACKAGE for the source name; a build that defines its own keeps it.
#define PACKAGE "zetconv"
#endif

static gboolean plugin_init(GstPlugin* plugin) {
  // Registration stops at the first failure, and the FALSE makes GStreamer reject the plugin.
  // GST_RANK_NONE keeps autoplugging from picking these elements, so a pipeline has to name them.
  return gst_element_register(plugin, "zetconvconvert", GST_RANK_NONE, gst_zetconv_convert_get_type()) &&
         gst_element_register(plugin, "zetconvscale", GST_RANK_NONE, gst_zetconv_scale_get_type()) &&
         gst_element_register(plugin, "zetconvdenoise", GST_RANK_NONE, gst_zetconv_denoise_get_type()) &&
         gst_element_register(plugin, "zetconveffect", GST_RANK_NONE, gst_zetconv_effect_get_type()) &&
         gst_element_register(plugin, "zetconvoverlay", GST_RANK_NONE, gst_zetconv_overlay_get_type());
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zetconv,
                  "Frame conversion, scaling, noise reduction, effects and overlays (ZetConv2)",
                  plugin_init, ZC_GST_VERSION, "unknown", "ZetConv2", "https://example.invalid/zetconv2")
