#pragma once
// Sending the segments of a file: the process's slot pool (upload_run.h), the post of one
// segment (segment_post.h) and the worker with its attempts (segment_worker.h).
#include "upload/segment_post.h"
#include "upload/segment_worker.h"
#include "upload/upload_run.h"
