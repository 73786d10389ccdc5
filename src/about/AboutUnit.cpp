#include "about/AboutUnit.h"
