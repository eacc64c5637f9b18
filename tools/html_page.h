// The fixed parts of the page of --html: the head with its style and the
// script that takes in the data statements (page_data.h), the body's
// skeleton, and the script that draws the page once the data is in.
#ifndef OMBRIX_TOOLS_HTML_PAGE_H
#define OMBRIX_TOOLS_HTML_PAGE_H

namespace trace_tools {

// From "<!DOCTYPE html>" to the open <title>.
extern const char kPageHead[];
// From the closed </title> to the open first <script> of data: the intake
// script, the heading's start (the title follows, then kPageBody).
extern const char kPageHeadEnd[];
// From the closed </h1> to before the data statements.
extern const char kPageBody[];
// The drawing script and the end of the document.
extern const char kPageEnd[];

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_HTML_PAGE_H
