#pragma once

#include <QString>

namespace data {

// The status picture folder: VANTOREL_IMAGES, else the pictures installed
// beside the program ("imagens"), else on Windows the garage's folder.
QString statusPictureFolder();

} // namespace data
