/*
 * Defines the shared fallback from the member defaults, with minimumBuild at 0.
 */
#include "app_version.h"

const AppVersion AppVersion::fallback{};
