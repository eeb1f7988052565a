#pragma once

#include "common/controls/About.h"

// What Tarnel's About overlay shows: name, version, maker and the web page as a link, no hints.
About::Content tarnelAboutContent();
