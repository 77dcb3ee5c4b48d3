// The engine's operations: one line each, code and function. Every function
// is defined in its subsystem's own file and has the signature
//   void name(fmana::OperationContext&);
#pragma once

#define FMANA_OPERATION_LIST(X) \
    X('p', defaults_operation)
