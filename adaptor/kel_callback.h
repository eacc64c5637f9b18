// The Java callback that receives a fix: init checks the class has it, and
// getKelFix looks it up on the class of the object it is called on.
#ifndef OMBRIX_ADAPTOR_KEL_CALLBACK_H
#define OMBRIX_ADAPTOR_KEL_CALLBACK_H

namespace {

constexpr const char* kCallbackName = "location_report";
constexpr const char* kCallbackSignature = "(ZIZDZDZFZJ)V";

}  // namespace

#endif  // OMBRIX_ADAPTOR_KEL_CALLBACK_H
