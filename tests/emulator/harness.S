// SPDX-License-Identifier: MIT
// Assembler side of the unreal-mode test program: see harness.h.
// Called from code built with gcc -m16: 32-bit return addresses, arguments
// on the stack, result in EAX; EBX, ESI, EDI and EBP are kept.

    .code16

    .section .text.start, "ax"
    .globl _start
_start:
    // The boot sector has set every segment register to this segment and
    // SP to 0xFFF0.  Compiled code does 32-bit arithmetic on ESP, so its
    // high half must be 0.
    movl $0xfff0, %esp
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll test_main
    calll power_off

    .text

    .globl install_fault_handlers
install_fault_handlers:
    pushw %fs
    xorw %ax, %ax
    movw %ax, %fs
    pushfl
    cli
    movl %fs:0x0c * 4, %eax
    movl %eax, old_vector_0c
    movl %fs:0x0d * 4, %eax
    movl %eax, old_vector_0d
    movw $fault_0c, %fs:0x0c * 4
    movw %cs, %fs:0x0c * 4 + 2
    movw $fault_0d, %fs:0x0d * 4
    movw %cs, %fs:0x0d * 4 + 2
    popfl
    popw %fs
    retl

    .globl restore_fault_handlers
restore_fault_handlers:
    pushw %fs
    xorw %ax, %ax
    movw %ax, %fs
    pushfl
    cli
    movl old_vector_0c, %eax
    movl %eax, %fs:0x0c * 4
    movl old_vector_0d, %eax
    movl %eax, %fs:0x0d * 4
    popfl
    popw %fs
    retl

    .globl run_guarded
run_guarded:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushfl
    movl %esp, guard_stack
    movl 24(%esp), %eax             // body
    pushl 28(%esp)                  // context
    calll *%eax
    addl $4, %esp
    xorl %eax, %eax
guard_return:
    movl $0, guard_stack
    popfl
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// Vectors 0Ch and 0Dh: a stack or general protection fault, unless the
// master PIC has IRQ 4 or IRQ 5 in service, which come in on the same
// vectors and go on to their own handlers.
.macro fault_entry vector, irq_bit, old_vector
fault_\vector:
    pushw %ax
    movb $0x0b, %al                 // OCW3: read the in-service register
    outb %al, $0x20
    inb $0x20, %al
    movb %al, %ah
    movb $0x0a, %al                 // and back to the request register
    outb %al, $0x20
    testb $\irq_bit, %ah
    popw %ax
    jnz 1f
    movl $0x\vector, %eax
    jmp fault
1:  ljmp *%cs:\old_vector
.endm

    fault_entry 0c, 0x10, old_vector_0c
    fault_entry 0d, 0x20, old_vector_0d

fault:
    movw %cs, %dx
    movw %dx, %ds
    movw %dx, %es
    movw %dx, %fs
    movw %dx, %gs
    cmpl $0, guard_stack
    je 1f
    movw %dx, %ss
    movl guard_stack, %esp
    jmp guard_return
1:  pushl %eax
    calll unexpected_fault

.macro accessors register, name
    .globl read_\name
read_\name:
    movl 4(%esp), %eax
    movl %\register:(%eax), %eax
    retl
    .globl write_\name
write_\name:
    movl 4(%esp), %eax
    movl 8(%esp), %edx
    movl %edx, %\register:(%eax)
    retl
.endm

    accessors ds, ds
    accessors es, es
    accessors fs, fs
    accessors gs, gs

    // No override: an EBP base selects SS.
    .globl read_ss
read_ss:
    pushl %ebp
    movl 8(%esp), %ebp
    movl (%ebp), %eax
    popl %ebp
    retl
    .globl write_ss
write_ss:
    pushl %ebp
    movl 8(%esp), %ebp
    movl 12(%esp), %eax
    movl %eax, (%ebp)
    popl %ebp
    retl

    .globl read_segment_registers
read_segment_registers:
    movl 4(%esp), %eax
    movw %ds, (%eax)
    movw %es, 2(%eax)
    movw %fs, 4(%eax)
    movw %gs, 6(%eax)
    movw %ss, 8(%eax)
    movw %cs, 10(%eax)
    retl

    .globl read_eflags
read_eflags:
    pushfl
    popl %eax
    retl

    .bss
    .balign 4
guard_stack:                        // ESP inside run_guarded, 0 outside it
    .skip 4
old_vector_0c:
    .skip 4
old_vector_0d:
    .skip 4
