#include "plot/formula.h"
