#pragma once
// The XML tokenizer as the sound code sees it.
#include "qv/misc/UberXml.h"
