# The manual page, section 1, made from dist/usage.txt (the text --help
# prints) and the page's frame in dist/mirelhub-desktop.1.in: the usage
# text's paragraphs after its first line become the page's DESCRIPTION.
include_guard(GLOBAL)

# Text as roff input: backslashes escaped, the dashes of options written as
# minus signs (those inside words stay hyphens), no line taken for a request.
function(mirel_roff_text text out_var)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "--" "\\-\\-" text "${text}")
  string(REGEX REPLACE "(^|[ \n(])-" "\\1\\\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes <output> (the page) and <output>.gz (what is installed).
function(mirel_manual_page usage_file frame_file output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${usage_file}" "${frame_file}")
  file(READ "${usage_file}" usage)
  # Drop the synopsis line: the page has a SYNOPSIS of its own.
  string(FIND "${usage}" "\n\n" body_start)
  if(body_start LESS 0)
    message(FATAL_ERROR "${usage_file}: no paragraph after the synopsis line")
  endif()
  math(EXPR body_start "${body_start} + 2")
  string(SUBSTRING "${usage}" ${body_start} -1 body)
  string(STRIP "${body}" body)
  mirel_roff_text("${body}" body)
  string(REGEX REPLACE "\n\n+" "\n.PP\n" MIREL_MANUAL_DESCRIPTION "${body}")
  configure_file("${frame_file}" "${output}" @ONLY)
  # gzip -n: no name or time stamp, so the same page gives the same file.
  execute_process(COMMAND gzip -9 -n -c "${output}" OUTPUT_FILE "${output}.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page (${status})")
  endif()
endfunction()
