#include "expr/MyMath.h"
