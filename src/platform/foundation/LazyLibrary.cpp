#include "platform/foundation/LazyLibrary.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

// The common entry of every stub's first call (x86-64, System V calling convention).
//
// A stub whose slot is empty goes to a two-instruction entry of its own: it pushes the stub's index and
// jumps to its library's entry, which puts the library's descriptor in r11 (a scratch register no
// argument uses) and comes here. The caller's arguments are still in their registers: rdi, rsi, rdx, rcx,
// r8 and r9, xmm0-xmm7, and al (the count of vector registers a variadic call uses). They are kept across
// the call of `lc_lazy_resolve`, which returns the function; the jump then goes to it with the caller's
// stack as it was, so the function returns straight to the caller.
//
// The stack on entry: the index, then the caller's return address, so rsp is a multiple of 16. Seven
// pushes and 136 bytes for the vector registers make it one again for the call. The call frame notes let a
// debugger or a crash report walk from the resolver back to the caller. The code goes in a section of its
// own push and pop: the compiler goes on in the section it last chose, whatever the assembly switched to.
// The section is named after the function, as the compiler names those of C++ functions, so that the
// list of the code run at rest can place it (see src/app/CMakeLists.txt).
__asm__(R"(
    .pushsection .text.lc_lazy_trampoline, "ax", @progbits
    .globl  lc_lazy_trampoline
    .hidden lc_lazy_trampoline
    .type   lc_lazy_trampoline, @function
lc_lazy_trampoline:
    .cfi_startproc
    .cfi_def_cfa_offset 16
    pushq   %rdi
    .cfi_adjust_cfa_offset 8
    pushq   %rsi
    .cfi_adjust_cfa_offset 8
    pushq   %rdx
    .cfi_adjust_cfa_offset 8
    pushq   %rcx
    .cfi_adjust_cfa_offset 8
    pushq   %r8
    .cfi_adjust_cfa_offset 8
    pushq   %r9
    .cfi_adjust_cfa_offset 8
    pushq   %rax
    .cfi_adjust_cfa_offset 8
    subq    $136, %rsp
    .cfi_adjust_cfa_offset 136
    movdqu  %xmm0, 0(%rsp)
    movdqu  %xmm1, 16(%rsp)
    movdqu  %xmm2, 32(%rsp)
    movdqu  %xmm3, 48(%rsp)
    movdqu  %xmm4, 64(%rsp)
    movdqu  %xmm5, 80(%rsp)
    movdqu  %xmm6, 96(%rsp)
    movdqu  %xmm7, 112(%rsp)
    movq    %r11, %rdi
    movq    192(%rsp), %rsi
    call    lc_lazy_resolve
    movq    %rax, %r11
    movdqu  0(%rsp), %xmm0
    movdqu  16(%rsp), %xmm1
    movdqu  32(%rsp), %xmm2
    movdqu  48(%rsp), %xmm3
    movdqu  64(%rsp), %xmm4
    movdqu  80(%rsp), %xmm5
    movdqu  96(%rsp), %xmm6
    movdqu  112(%rsp), %xmm7
    addq    $136, %rsp
    .cfi_adjust_cfa_offset -136
    popq    %rax
    .cfi_adjust_cfa_offset -8
    popq    %r9
    .cfi_adjust_cfa_offset -8
    popq    %r8
    .cfi_adjust_cfa_offset -8
    popq    %rcx
    .cfi_adjust_cfa_offset -8
    popq    %rdx
    .cfi_adjust_cfa_offset -8
    popq    %rsi
    .cfi_adjust_cfa_offset -8
    popq    %rdi
    .cfi_adjust_cfa_offset -8
    addq    $8, %rsp
    .cfi_adjust_cfa_offset -8
    jmp     *%r11
    .cfi_endproc
    .size   lc_lazy_trampoline, .-lc_lazy_trampoline
    .popsection
)");

namespace {

std::mutex& resolveLock()
{
    static auto* lock = new std::mutex; // outlives the threads that may still call at exit
    return *lock;
}

[[noreturn]] void cannotLoad(const LcLazyLibrary& library, const char* what, const char* why)
{
    // The log may not be set up yet; stderr is.
    std::fprintf(stderr, "lumacaster2: cannot load %s from %s: %s\n", what, library.soname, why ? why : "");
    LC_LOG_ERROR("[LazyLibrary] cannot load {} from {}: {}", what, library.soname, why ? why : "");
    std::abort();
}

// The stubs read their slot without a lock: one aligned store, seen whole by every thread.
void fill(LcLazyLibrary& library, size_t index, void* function)
{
    std::atomic_ref<void*> slot{library.jumps[index]};
    slot.store(function, std::memory_order_release);
}

} // namespace

extern "C" void* lc_lazy_resolve(LcLazyLibrary* library, size_t index)
{
    std::lock_guard lock(resolveLock());
    void* function = nullptr;
    if (!library->handle) {
        // Global, as a linked library is: the plug-ins the library loads itself find it by its soname.
        library->handle = ::dlopen(library->soname, RTLD_NOW | RTLD_GLOBAL);
        if (!library->handle)
            cannotLoad(*library, library->soname, ::dlerror());
        // Every function at once: a later first call then costs nothing. Looking one up takes the loader's
        // lock, which a thread loading other libraries (GStreamer's plug-ins, FFmpeg) holds for long; an
        // audio thread's first call of a function must not wait for that. A function this build of the
        // library lacks keeps the way here, and ends the program only if it is called.
        for (size_t i = 0; i < library->count; ++i) {
            void* found = ::dlsym(library->handle, lc_lazy_name(library, i));
            if (!found)
                continue;
            fill(*library, i, found);
            if (i == index)
                function = found;
        }
        LC_LOG_DEBUG("[LazyLibrary] loaded {}", library->soname);
    }
    // A call that waited while another thread loaded the library, or one of a function the library lacks.
    if (!function) {
        const char* name = lc_lazy_name(library, index);
        function = ::dlsym(library->handle, name);
        if (!function)
            cannotLoad(*library, name, ::dlerror());
        fill(*library, index, function);
    }
    return function;
}
