/* stb_image_resize's code for the packing module (natively it comes from
 * the system's libstb). */
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
