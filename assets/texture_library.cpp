#include "assets/texture_library.h"

u8 TextureLibrary[TextureCount * TextureSize * TextureSize];
