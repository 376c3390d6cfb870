#!/usr/bin/perl
# riverlink-modem driven through its pseudo-terminal by Device::Modem, a Hayes client: commands
# and results, a dial to a local listener, every byte value each way through the call, the
# guarded escape and ATH0, an answered call, a client that comes back, and the program's
# command line and signals.
use strict;
use warnings;
use Device::Modem;
use File::Temp qw(tempdir);
use IO::Select;
use IO::Socket::INET;
use POSIX qw(WNOHANG);
use Socket qw(PF_INET SOCK_STREAM SOL_SOCKET SO_REUSEADDR INADDR_ANY pack_sockaddr_in unpack_sockaddr_in);
use Test::More;
use Time::HiRes qw(sleep time);

my $program = shift or die "usage: $0 PATH-TO-riverlink-modem\n";
my $dir = tempdir(CLEANUP => 1);

# A port for the modem to answer on. The probe binds every address, as the modem does, so that
# a port some socket holds on any address is never offered; it stays bound (not listening, with
# SO_REUSEADDR, as the modem binds too) until the test ends, so no other program on the machine
# is given the same port meanwhile.
my @reserved_ports;
sub free_port {
    socket(my $probe, PF_INET, SOCK_STREAM, 0) or die "no socket: $!";
    setsockopt($probe, SOL_SOCKET, SO_REUSEADDR, 1) or die "no SO_REUSEADDR: $!";
    bind($probe, pack_sockaddr_in(0, INADDR_ANY)) or die "no free port: $!";
    push @reserved_ports, $probe;
    my ($port) = unpack_sockaddr_in(getsockname($probe));
    return $port;
}

# Runs the program to its end with the arguments; its exit status and what it printed.
sub run_to_end {
    my $output = `'$program' @_ 2>&1`;
    return ($? >> 8, $output);
}

subtest 'command line' => sub {
    my ($status, $text) = run_to_end('--help');
    is($status, 0, '--help succeeds');
    like($text, qr/--link NAME/, '--help tells the options');
    ($status, $text) = run_to_end('--version');
    like($text, qr/^riverlink-modem \S+$/, '--version');
    for my $bad (['--port', '0'], ['--port', '65536'], ['--port', 'x'], ['--port'], ['--frob']) {
        ($status, $text) = run_to_end(@$bad);
        is($status, 2, "@$bad is bad usage");
        is(scalar(() = $text =~ /\n/g), 1, "@$bad gives one line");
    }
    open my $file, '>', "$dir/plain" or die;
    close $file;
    ($status, $text) = run_to_end('--link', "$dir/plain");
    isnt($status, 0, 'an existing file is not replaced by the link');
    ok(-f "$dir/plain" && !-l "$dir/plain", 'the file is still there');
};

my $answer_port = free_port();
my $link = "$dir/modem";
# The router of the machine running the tests is never asked to open a port. What the program
# tells its standard error is kept.
my $stderr = "$dir/stderr.txt";
my $pid = open(my $from_modem, '-|',
               "exec '$program' --link '$link' --port $answer_port --dir '$dir' --no-port-mapping"
               . " 2>'$stderr'")
    or die "cannot start $program: $!";
my $pts = <$from_modem>;
chomp $pts;
like($pts, qr{^/dev/pts/\d+$}, 'the first line is the pseudo-terminal');
is(readlink($link), $pts, '--link points to it');

my $modem = Device::Modem->new(port => $link, log => "file,$dir/modem.log");
ok($modem->connect(baudrate => 2400), 'Device::Modem connects');

# A command and everything the modem answers to it, up to a final result.
sub command {
    my ($text, $timeout) = @_;
    $modem->atsend($text . "\r");
    return $modem->answer(qr/^(OK|ERROR|NO CARRIER|NO ANSWER|BUSY|CONNECT.*|\d)$/m,
                          $timeout // 10000);
}

subtest 'commands and results' => sub {
    is(command('AT'), 'OK', 'AT');
    like(command('ATI3'), qr/Riverlink virtual modem .*\r\n\r\nOK$/s, 'I3 names the modem');
    is($modem->S_register(7, 30), 30, 'S7 set');
    is(command('ATS7?'), "030\r\n\r\nOK", 'S7 read back');
    is(command('ATJ'), 'ERROR', 'an unknown command');
    is(command('ATV0'), '0', 'numeric results');
    is(command('ATV1'), 'OK', 'verbose again');
    is(command('AT L1 M0 X4 &C1 &D2 &K0 &W'), 'OK', 'the usual settings are accepted');
    is(command('ATD:'), 'NO CARRIER', 'a number that is no address');
};

my $listener = IO::Socket::INET->new(Listen => 1, LocalAddr => '127.0.0.1', LocalPort => 0)
    or die "cannot listen: $!";
my $far;

subtest 'a dial to a local listener' => sub {
    # The listener is no Riverlink: it would never answer the call code's greeting.
    is(command('ATS60=0'), 'OK', 'S60=0: no greeting before the call');
    # Device::Modem keeps only digits of a number: twelve for the address, then the port.
    my ($ok, $answer) = $modem->dial('127000000001' . $listener->sockport, 10);
    ok($ok, 'CONNECT') or diag($answer);
    $far = $listener->accept;
    ok($far, 'the listener has the call');
};

# The bytes as a failure message shows them: control bytes and the rest escaped.
sub shown {
    (my $text = shift) =~ s/([^\x20-\x7e])/sprintf('\\x%02x', ord $1)/ge;
    return "\"$text\"";
}

# Reads from the modem's port, as one stream, until what came matches `pattern` or a generous
# time passed; everything read. Results and the call's data may come in one read or several.
sub read_port_until {
    my ($pattern) = @_;
    my $bytes = '';
    my $deadline = time + 20;
    while ($bytes !~ $pattern && time < $deadline) {
        my ($n, $chunk) = $modem->port->read(255);
        $bytes .= $chunk if $n;
    }
    return $bytes;
}

# Reads from the modem's port until `count` bytes came or a generous time passed.
sub read_port {
    my ($count) = @_;
    my $bytes = '';
    my $deadline = time + 20;
    while (length($bytes) < $count && time < $deadline) {
        my ($n, $chunk) = $modem->port->read($count - length $bytes);
        $bytes .= $chunk if $n;
    }
    return $bytes;
}

sub read_far {
    my ($count) = @_;
    my $bytes = '';
    my $select = IO::Select->new($far);
    while (length($bytes) < $count && $select->can_read(20)) {
        last unless sysread($far, $bytes, $count - length $bytes, length $bytes);
    }
    return $bytes;
}

subtest 'every byte value each way' => sub {
    my $all = join '', map { chr } 0 .. 255;
    $modem->port->write($all);
    is(read_far(256), $all, 'port to network');
    syswrite($far, $all);
    is(read_port(256), $all, 'network to port');
};

subtest 'the guarded escape and ATH0 end the call' => sub {
    sleep 1.2;                         # the guard time before the escape
    $modem->atsend('+++');
    is($modem->answer(qr/^OK$/m, 10000), 'OK', 'the escape, after the guard time');
    is(command('ATH0'), 'OK', 'ATH0');
    my $select = IO::Select->new($far);
    ok($select->can_read(20), 'the listener hears the end');
    my $got = sysread($far, my $rest, 100);
    is($got, 0, 'the listener sees the call end, with no escape bytes before it');
    close $far;
};

subtest 'an answered call' => sub {
    is(command('ATS60=1S0=1'), 'OK', 'S0=1 listens, asking for a call code');
    my $report = command('ATI8');
    like($report, qr{:$answer_port/[A-Z0-9]{6}}, 'ATI8 tells the address with the code');
    my ($code) = $report =~ m{:$answer_port/([A-Z0-9]{6})};
    like($report, qr/In digits alone: \d{12} $answer_port \d{9}/, 'and in digits alone');
    my $told = '';
    for (my $deadline = time + 5; $told !~ /waiting for a call: / && time < $deadline; sleep 0.05) {
        open my $in, '<', $stderr or next;
        local $/;
        $told = <$in> // '';
    }
    like($told, qr{waiting for a call: .*:$answer_port/$code}, 'so does standard error');

    # A terminal program that types a wrong code never rings, and is let go.
    my $stranger = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $answer_port)
        or die "cannot call: $!";
    syswrite($stranger, ($code eq 'AAAAAA' ? 'CCCCCC' : 'AAAAAA') . "\r");
    ok(IO::Select->new($stranger)->can_read(5), 'the stranger is answered');
    is(sysread($stranger, my $nothing, 10), 0, 'by the end of the connection');
    ok(!$modem->answer(qr/RING/, 500), 'and no ring');

    my $caller = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $answer_port)
        or die "cannot call: $!";
    ok(!$modem->answer(qr/RING/, 1500), 'no ring before the caller speaks');
    # Its first line is the code, typed in lower case; what follows is the call's.
    syswrite($caller, lc($code) . "\rhello");
    # The caller's first bytes follow CONNECT at once, often in the same read.
    my $seen = read_port_until(qr/CONNECT 2400\r\n.*hello/s);
    ok($seen =~ /^\r\nRING\r\n\r\nCONNECT 2400\r\nhello\z/, 'RING, CONNECT, then the first bytes')
        or diag('read from the modem: ' . shown($seen));
    syswrite($caller, "\xff");
    my $next = read_port(1);
    is(shown($next), shown("\xff"), 'and the bytes after them');
    close $caller;
    is($modem->answer(qr/^NO CARRIER$/m, 20000), 'NO CARRIER', 'the caller hanging up');
};

subtest 'a client that closes the terminal and opens it again' => sub {
    $modem->disconnect;
    $modem = Device::Modem->new(port => $link, log => "file,$dir/modem.log");
    ok($modem->connect(baudrate => 2400), 'connects again');
    is(command('AT'), 'OK', 'and the modem still answers');
};

subtest 'SIGTERM ends the call and the program' => sub {
    is(command('ATS60=0'), 'OK', 'no greeting for the plain listener');
    my ($ok) = $modem->dial('127000000001' . $listener->sockport, 10);
    ok($ok, 'a call is up');
    my $last = $listener->accept;
    $modem->disconnect;
    kill 'TERM', $pid;
    ok(IO::Select->new($last)->can_read(20), 'the far side hears the end');
    is(sysread($last, my $rest, 100), 0, 'an orderly end of the call');
    my $deadline = time + 20;
    sleep 0.05 while waitpid($pid, WNOHANG) == 0 && time < $deadline;
    is($? >> 8, 0, 'the program ends cleanly');
    ok(!-l $link, 'the link is gone');
};

done_testing();
