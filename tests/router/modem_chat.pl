#!/usr/bin/perl
# Talks to a modem's terminal once: sends a text (Perl escapes such as \r and \xff allowed) and
# reads until what came matches a pattern, or the time runs out. Prints what it read.
#   modem_chat.pl TERMINAL SECONDS SEND PATTERN     (exit 0: matched, 1: timed out)
# SECONDS 0 with an empty PATTERN only sends.
use strict;
use warnings;
use Fcntl;
use IO::Select;
use Time::HiRes qw(time);

my ($terminal, $seconds, $send, $pattern) = @ARGV;
die "usage: $0 TERMINAL SECONDS SEND PATTERN\n" unless defined $pattern;
sysopen(my $port, $terminal, O_RDWR | O_NOCTTY) or die "cannot open $terminal: $!\n";
binmode $port;
my $bytes = $send;
$bytes =~ s/\\r/\r/g;
$bytes =~ s/\\x([0-9a-fA-F]{2})/chr(hex($1))/ge;
syswrite($port, $bytes) if length $bytes;
my $select = IO::Select->new($port);
my $deadline = time + $seconds;
my $read = '';
while ((my $left = $deadline - time) > 0) {
    last if $pattern ne '' && $read =~ /$pattern/;
    next unless $select->can_read($left);
    my $n = sysread($port, my $chunk, 4096);
    last unless $n;
    $read .= $chunk;
}
(my $shown = $read) =~ s/([^\x20-\x7e\r\n])/sprintf('\\x%02x', ord $1)/ge;
print $shown, "\n";
exit($pattern eq '' || $read =~ /$pattern/ ? 0 : 1);
