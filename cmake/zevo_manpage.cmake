# Writes the manual page zevo(1) from the program's own help, so that the page never drifts from
# the options the program takes. Run as: cmake -DZEVO=path/to/zevo -DOUT=zevo.1 -DVERSION=x.y.z -P this
cmake_minimum_required(VERSION 3.25)

function(zevo_help out)
  execute_process(COMMAND ${ZEVO} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zevo ${ARGN} --help failed (${rc})")
  endif()
  # The usage line carries the path the program was started from.
  string(REGEX REPLACE "Usage: [^ \n]*zevo" "Usage: zevo" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Subcommand names of a help text: the lines under "Subcommands:".
function(zevo_subcommands text out)
  set(names)
  string(FIND "${text}" "Subcommands:" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${at} -1 tail)
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" lines "${tail}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" name)
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Roff: a backslash is an escape, and a line starting with '.' or ''' is a request.
function(zevo_roff_verbatim text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} ".nf\n.ft CR\n${text}\n.ft R\n.fi\n" PARENT_SCOPE)
endfunction()

zevo_help(top)
zevo_subcommands("${top}" commands)
string(TIMESTAMP today "%Y-%m-%d" UTC)
set(page ".TH ZEVO 1 \"${today}\" \"zevo ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nzevo \\- configure, watch and emulate ORN modules on RS-485 lines\n")
string(APPEND page ".SH SYNOPSIS\n.B zevo\n.I command\n[\\fIoptions\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n")
string(APPEND page "\\fBzevo\\fR is the command line of Brevis Zevozedizoduv. It finds ORN I/O modules on a serial "
                   "line or behind a UDP gateway, reads and changes their settings, saves them to module flash, "
                   "samples analog inputs into data files, decodes traffic and emulates modules on a virtual line.\n")
string(APPEND page ".PP\nA \\fIPORT\\fR is a device path (\\fI/dev/ttyUSB0\\fR, preferably a stable name under "
                   "\\fI/dev/serial/by-id/\\fR) or \\fBCOM\\fIn\\fR, which names the link \\fIports/COMn\\fR of the "
                   "working directory when it exists, else \\fI/dev/ttyS<n-1>\\fR. The user needs to be in the "
                   "\\fBdialout\\fR group.\n")
zevo_roff_verbatim("${top}" block)
string(APPEND page ".PP\n${block}")
string(APPEND page ".SH COMMANDS\n")
foreach(command IN LISTS commands)
  zevo_help(help ${command})
  zevo_roff_verbatim("${help}" block)
  string(APPEND page ".SS ${command}\n${block}")
  zevo_subcommands("${help}" nested)
  foreach(sub IN LISTS nested)
    zevo_help(subhelp ${command} ${sub})
    zevo_roff_verbatim("${subhelp}" block)
    string(APPEND page ".SS \"${command} ${sub}\"\n${block}")
  endforeach()
endforeach()
string(APPEND page ".SH EXIT STATUS\n.TP\n.B 0\nThe command did what it was asked; every value printed is what a module answered.\n"
                   ".TP\n.B 1\nAn exchange or a file operation failed; one line on standard error names what happened "
                   "(no reply, bad checksum, stray reply, port lost, ...).\n"
                   ".TP\n.B 2\nBad arguments, or a port or file that cannot be used.\n")
string(APPEND page ".SH FILES\n.TP\n.I DB/DevicesXMLProfiles/\nDevice profiles: those of the working directory when "
                   "it has them, else the installed ones (\\fIshare/zevozedizoduv/DB/DevicesXMLProfiles\\fR beside "
                   "the program's prefix).\n"
                   ".TP\n.I ports/COMn\nA link naming the serial device that \\fBCOM\\fIn\\fR stands for.\n")
string(APPEND page ".SH SEE ALSO\n.BR zevozedizoduv (1)\n")
file(WRITE "${OUT}" "${page}")
