#!/bin/sh
# Writes the seed corpora: options files for options_file_fuzzer, options
# strings for options_step_fuzzer. The first byte of a step seed chooses the
# starting class path: N (even) for none, S (odd) for one from the environment.
set -eu
cd "$(dirname "$0")/corpus"
rm -rf options_file_fuzzer options_step_fuzzer
mkdir options_file_fuzzer options_step_fuzzer

key=zumbrelkin.brel.params=
long_path=$(printf '/opt/lib%04d.jar:' $(seq 1 150))
long_text=$(printf 'comment line that goes on and on %04d ' $(seq 1 90))

# The content is a printf format, so that \n, \r and \000 write those bytes.
# shellcheck disable=SC2059
file() { printf "$2" > "options_file_fuzzer/$1"; }
file empty ''
file single "${key}-mx 64m -Dfoo=bar\n"
file last_line_wins "# saved by the control panel\nother.property=1\n${key}-verbose\nplain=2\n${key}-ms 8m -ss 512k\nlast=3\n"
file crlf "a=b\r\n${key}-Djava.compiler=NONE -nojit\r\nc=d\r\n"
file crs_kept "${key}-v\r -mx 8m\r\r\nx=1\r\n${key}-ms 4m\r"
file no_final_newline "x=y\n${key}-classpath /a:/b -cp /c"
file empty_value "${key}\n"
file key_not_at_start " ${key}-v\n#${key}-verbose\nzumbrelkin.brel.params -mx 1m\n"
file key_prefix_only "zumbrelkin.brel.param\nzumbrelkin.brel.params\n"
file nul_in_value "${key}-mx 32m\000 -verbose\n"
file long_line_before "${long_text}\n${key}-noclassgc -verbosegc\n"
file long_value "${key}-classpath ${long_path} -Dlong=yes\n"
file blank_lines "\n\n\n${key}-v\n\n"

# shellcheck disable=SC2059
step() { printf "$2" > "options_step_fuzzer/$1"; }
step empty 'N'
step classpath_then_cp 'Nclasspath /a/b -cp /c'
step cp_onto_environment 'S-cp /x/y.jar'
step cp_twice 'S-cp a -cp b'
step cp_without_classpath 'N-cp a -cp b -classpath c'
step properties 'N-Djava.compiler=NONE -Dfoo=bar -nojit'
step nojit_names 'N-Djava.compiler -Djava.compilerX=1 -Djava.compiler=jit -nojit -Da=b'
step many_properties 'S-Da=1 -Db=2 -Dc=3 -Dd=4 -De=5 -Df=6 -Dg=7 -Dh=8 -Di=9 -Dj=10 -nojit'
step empty_properties 'N-D -D= -Dx=y=z'
step sizes 'N-ss 512k -oss 1m -ms 8m -mx 64m'
step size_limits 'N-ss 999 -oss 1000 -mx 2147483647 -ms 4096m -oss 2097151k -ss 2097152k'
step size_forms 'N-ss -5m -oss +2M -ms 12K -mx 1g -mx 64mm -ssx 4m'
step size_missing_value 'N-v -mx'
step switches 'N-noasyncgc -noclassgc -verify -verifyremote -noverify -v -verbose -verbosegc'
step help_question 'N-?'
step help_h 'S-h -v'
step help_word 'N-help'
step illegal 'N-bogus -v'
step classpath_missing 'Sclasspath'
step crlf_end 'N-mx 64m -verbose\r'
step dashes_and_spaces 'N - -- ---verbose   -  -mx--64m'
step long_classpath "S-classpath ${long_path} -cp /end"
