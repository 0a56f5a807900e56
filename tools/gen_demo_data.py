#!/usr/bin/env python3
"""Demo data for the Vantorel workshop database, as SQL on stdout.

Plays the office side of the garage's management system; tools/README.md
says what it writes, its options and the demo users. The fixed rows (company,
boxes, employees, profiles, users) and the word lists are in demo_data.json
beside this file. The same options always give the same output.
"""

import argparse
import datetime
import json
import math
import os
import random
import sys
from pathlib import Path

WORDS = json.loads(Path(__file__).with_name('demo_data.json').read_text(encoding='utf-8'))
BATCH_ROWS = 1000

EMPLOYEES = WORDS['employees']
MECHANICS = [e[0] for e in EMPLOYEES if e[0] <= 11]
OFFICE, ESTIMATORS = [12, 13, 14, 15], [12, 13]
BOX_OF = {e[0]: e[2] for e in EMPLOYEES}
# (codusur, login, senha, perfil, codcaixa, codfunc, status, note)
USERS = WORDS['users']
USER_OF_EMPLOYEE = {u[5]: u for u in USERS if u[5] is not None and u[6] == 'S'}
MECHANIC_USERS = [u for u in USERS if u[5] in MECHANICS and u[6] == 'S']
OFFICE_USERS = [USERS[10], USERS[12]]
STOCK_USER = USERS[11]

# Share of each order category. The first two are the board and the waiting
# list; the "trap" ones look open but stay off both views for one reason each.
CATEGORY_SHARES = [
    ('board', 12.5), ('waiting', 12.5),
    ('trap_no_tech', 1.0), ('trap_invoiced', 1.0),     # codfuncTecnico NULL; dtfatura set
    ('trap_kind', 2.0), ('trap_no_status', 0.5),       # tipopedido C or O; status NULL
    ('budget', 6.0), ('parts', 6.0), ('ready', 8.0),   # status O, P, R
    ('expired', 6.0), ('sale', 6.0),                   # status F; tipoos other than S
    ('delivered', 38.5)]                               # status E, takes what rounding leaves
TRAP_CATEGORIES = [c for c, _ in CATEGORY_SHARES if c.startswith('trap_')]
OPEN_CATEGORIES = {'board', 'waiting', 'trap_no_tech', 'trap_invoiced', 'trap_kind',
                   'trap_no_status', 'budget', 'parts', 'ready'}
AMOUNTS = {'L': [0.5, 1, 3.5, 4, 4.5, 5], 'KG': [0.25, 0.5, 0.75, 1.2], 'M': [0.5, 1.5, 2, 3.5],
           'HR': [0.5, 1, 1.5, 2, 2.5]}   # quantities of an item line by unit; SV is 1
NOT_STARTED = 'A'   # the office side's state of a problem item nobody has started
PLATE_LETTERS, VIN_CHARS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'ABCDEFGHJKLMNPRSTUVWXYZ0123456789'

# The tables in load order; each column with the kind of value it takes:
# n integer, q text, m money, x quantity, d date (days after --today),
# t time of day (seconds after midnight).
TABLES = {
    'cadempresa': 'codempresa:n Apelido:q fantasia:q',
    'cadmoeda': 'codmoeda:n moeda:q',
    'cadespecialidade': 'codespecialidade:n especialidade:q',
    'cadbox': 'codbox:n descricao:q codespecialidade:n',
    'cadfunc': 'codfunc:n nome:q CodBox:n',
    'cadperfil': 'codperfil:n nomeperfil:q ' + ' '.join(f + ':q' for f in WORDS['profile_flags']),
    'cadusuario': 'codusur:n login:q senha:q perfil:n codcaixa:n codfunc:n status:q',
    'cadprod': 'codprod:n descricao:q referencia:q codfabricante:q ean13:q und:q revenda:q '
               'excluido:q qtestoque:x punit:m dtultvenda:d pcusto:m vlmenorpreco:m percomis:m '
               'TipoFracionamento:q PerComissExt:n prconcorrente:n iss:m percipi:m perinss:n '
               'percsll:m perirpj:m percofins:m percdebpiscofins:m percustoop:m '
               'vlcustooperacional:m percdebicms:m vldebicms:m vlcomissao:m codfunc:n '
               'vlfixComissao:n codsecao:n',
    'cadcliente': 'codcli:n cliente:q obs:q',
    'pedido': 'numped:n codcli:n tipoos:q tipopedido:q status:q osgarantia:q codGarantia:n '
              'dtpedido:d HrPedido:t dtprevisao:d HrPrevEntrega:t dtfatura:d placa:q marca:q '
              'modelo:q ano:n cor:q numchassi:q kilometragem:n codfunc:n codfuncTecnico:n '
              'codfuncOrcamento:n codmoeda:n vlliquido:m vltotal:m Estatistica:q obsinterna:q '
              'funcfechaos:q funcreabreos:q dtconclusaoos:d usuarioaguardaretirada:q '
              'codusuarioaguadaretirarada:n codfuncfechaos:n chamarcliente:n',
    'problemaitens': 'codproblema:n numped:n descricao:q ObsMecanico:q UsurObs:q CodUsurObs:n '
                     'status:q dtinicio:d hrinicio:t codusur:n usuario:q codbox:n dtfim:d '
                     'hrfim:t codusurFim:n usuarioFim:q',
    'pedidoitens': 'coditem:n numped:n codprod:n codcli:n codproblema:n qt:x punit:m ptabela:m '
                   'vldesc:m vlliq:m codfunc:n codbox:n impresso:q CodImpressora:n '
                   'vlcomissao:m dtpagcomissao:d dtpedido:d',
    'solicitacaoitens': 'codsolicitacao:n dtsolicitacao:d hrsolicitacao:t codusur:n usuario:q '
                        'codprod:n qt:x ptabela:m status:q numped:n codproblema:n codbox:n '
                        'codusurApv:n usuarioApv:q dtApv:d hrApv:t',
    'tecnicos': 'codfunc:n tipo:q numped:n',
}
TERMINAL_ONLY = ['log_sistema', 'imprimir']   # the terminal's own; emptied by --reset too


# SQL literals. Text goes to the server as a hex literal with a character set
# introducer: the server takes the bytes as they are, so no value is ever
# quoted or escaped here, whatever it holds and whatever the sql_mode.

CHARSET = 'utf8mb4'   # the introducer and SET NAMES; the text is encoded as
ENCODING = 'utf-8'    # this Python codec


def literals(today):
    """The literal for each kind of column in TABLES; dates count from today."""
    dates = {}

    def date(offset):
        if offset is None:
            return 'NULL'
        if offset not in dates:
            dates[offset] = "'%s'" % (today + datetime.timedelta(days=offset)).isoformat()
        return dates[offset]

    def text(value):
        return 'NULL' if value is None else "_%s X'%s'" % (CHARSET, value.encode(ENCODING).hex())

    def time(seconds):
        return 'NULL' if seconds is None else "'%02d:%02d:%02d'" % (
            seconds // 3600, seconds // 60 % 60, seconds % 60)

    def quantity(value):   # without trailing zeros: 1, 1.5, 0.25
        return 'NULL' if value is None else ('%.3f' % value).rstrip('0').rstrip('.')

    return {'n': lambda v: 'NULL' if v is None else str(v), 'q': text, 'd': date, 't': time,
            'm': lambda v: 'NULL' if v is None else '%.2f' % v, 'x': quantity}


def write_sql(rows, today, out, reset=False):
    out.write('-- Vantorel demo data: generated by tools/gen_demo_data.py\n'
              'SET NAMES %s;\nSET SESSION unique_checks=0;\n'
              'SET SESSION foreign_key_checks=0;\n' % CHARSET)
    if reset:
        out.write(''.join('DELETE FROM %s;\n' % t for t in list(TABLES) + TERMINAL_ONLY))
    lit = literals(today)
    for table, layout in TABLES.items():
        columns = [c.split(':') for c in layout.split()]
        make = [lit[kind] for _, kind in columns]
        head = 'INSERT INTO %s (%s) VALUES\n' % (table, ','.join(name for name, _ in columns))
        out.write('START TRANSACTION;\n')
        for start in range(0, len(rows[table]), BATCH_ROWS):
            out.write(head + ',\n'.join('(%s)' % ','.join([f(v) for f, v in zip(make, row)])
                                        for row in rows[table][start:start + BATCH_ROWS]))
            out.write(';\n')
        out.write('COMMIT;\n')


def seconds(text):
    h, m, s = map(int, text.split(':'))
    return h * 3600 + m * 60 + s


def apportion(total, weights):
    """Whole counts in the given proportions that add up to total exactly."""
    wsum = float(sum(weights))
    if total <= 0 or wsum <= 0:
        return [0] * len(weights)
    exact = [total * w / wsum for w in weights]
    counts = [int(math.floor(x)) for x in exact]
    order = sorted(range(len(weights)), key=lambda i: (-(exact[i] - counts[i]), i))
    for i in order[:total - sum(counts)]:
        counts[i] += 1
    return counts


def spread(rng, count, weighted):
    """count values in the weights' proportions, shuffled, each present when count
    allows: the demo shows every variant even at small sizes."""
    values = [v for v, _ in weighted]
    counts = apportion(count, [w for _, w in weighted])
    if count >= len(values):
        for i, c in enumerate(counts):
            if c == 0:
                j = max(range(len(counts)), key=lambda k: (counts[k], -k))
                counts[j] -= 1
                counts[i] = 1
    out = [v for v, c in zip(values, counts) for _ in range(c)]
    rng.shuffle(out)
    return out


def ean13(rng):
    digits = [7, 8, 9] + [rng.randrange(10) for _ in range(9)]
    total = sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits))
    return ''.join(map(str, digits + [(10 - total % 10) % 10]))


class Generator:
    """Rows per table as tuples of values in the order of TABLES. Every draw comes
    from one seeded generator: a draw added or moved changes all that follows."""

    def __init__(self, orders, products, clients, seed, today):
        self.n_orders, self.n_products, self.n_clients = orders, products, clients
        self.today = today
        self.rng = random.Random(seed)
        self.rows = {table: [] for table in TABLES}

    def run(self):
        for step in (self.fixed, self.products, self.clients, self.vehicles, self.orders,
                     self.emit_orders):
            step()
        return self.rows

    def stamp(self, who, offset):
        """'LOGIN - dd/mm/yyyy - hh:mm:ss', as the office side writes who did what when."""
        day, at = self.today + datetime.timedelta(days=offset), self.work_time(day=offset)
        return '%s - %02d/%02d/%04d - %02d:%02d:%02d' % (
            who, day.day, day.month, day.year, at // 3600, at // 60 % 60, at % 60)

    def work_time(self, earliest=7 * 3600 + 30 * 60, latest=18 * 3600, day=None):
        """A time of day for a stamp; today's stamps fall before half past nine, so
        that the data looks recorded already at any hour the demo runs."""
        if day == 0:
            earliest, latest = 7 * 3600, 9 * 3600 + 30 * 60
        return self.rng.randint(earliest, latest)

    def fixed(self):
        """Rows that stay the same whatever the size, so the demo logins never move."""
        r = self.rows
        r['cadempresa'].append(WORDS['company'])
        for table, key in (('cadmoeda', 'currencies'), ('cadespecialidade', 'specialities'),
                           ('cadbox', 'boxes'), ('cadfunc', 'employees')):
            r[table].extend(WORDS[key])
        r['cadperfil'].extend([code, name] + list(flags) for code, name, flags in WORDS['profiles'])
        r['cadusuario'].extend(u[:7] for u in USERS)

    def products(self):
        rng = self.rng
        total = self.n_products
        n_services = max(1, round(total * 0.2))
        kinds = ['N'] * n_services + ['S'] * (total - n_services)
        rng.shuffle(kinds)
        # Marked rows, placed at random but always present at the default size.
        excluded = set(rng.sample(range(total), max(1, round(total * 0.05))))
        no_price = set(rng.sample(range(total), max(2, round(total * 0.015))))
        self.parts, self.services, self.priced = [], [], []
        self.in_use_parts, self.in_use_services = [], []
        seen_refs = set()
        made = {'S': 0, 'N': 0}
        for i, kind in enumerate(kinds):
            code, service = i + 1, kind == 'N'
            # The first rows of each kind go through the lists in order, so that
            # every name (apostrophes, quotes, the backslash) is there.
            words = WORDS['services' if service else 'parts']
            picked = words[made[kind]] if made[kind] < len(words) else rng.choice(words)
            made[kind] += 1
            if not service:
                base, unit, low, high, fitted = picked
                maker = rng.choice(WORDS['part_makers'])
                desc = base + (' ' + rng.choice(WORDS['fitments']) if fitted else '')
                desc = (desc + ' ' + maker)[:100]
                ref = None
                while ref is None or ref in seen_refs:
                    ref = '%s-%d' % (maker[:2], rng.randint(100, 99999))
                seen_refs.add(ref)
                maker_code = rng.choice([
                    '%d %03d %03d %03d' % (rng.randint(0, 9), rng.randint(0, 999),
                                           rng.randint(0, 999), rng.randint(0, 999)),
                    '%s%d' % (rng.choice(['5U0', '52', '93', '77', '13']),
                              rng.randint(10000, 9999999)),
                    '%s-%04d' % (maker[:3], rng.randint(1, 9999))])
                barcode = None if rng.random() < 0.08 else ean13(rng)
                frac = unit in ('L', 'KG', 'M')
                if rng.random() < 0.12:
                    stock = 0.0
                elif rng.random() < 0.02:
                    stock = -float(rng.randint(1, 3))
                else:
                    stock = rng.randint(1, 400) / 4.0 if frac else float(rng.randint(1, 60))
                price = round(rng.uniform(low, high), 2)
                iss, section = 0.0, rng.randint(1, 8)
            else:
                base, unit, low, high = picked
                desc = base + rng.choice(WORDS['service_variants'])
                ref, maker_code, barcode = 'SV%04d' % code, None, None
                frac, stock = unit == 'HR', 0.0
                price = round(rng.uniform(low, high), 2)
                iss, section = 5.0, 9
            gone = i in excluded
            punit = None if i in no_price else price
            cost = round(price * rng.uniform(0.45, 0.7), 2)
            last_sale = None if rng.random() < 0.2 else -rng.randint(0, 400)
            self.rows['cadprod'].append((
                code, desc, ref, maker_code, barcode, unit, kind, 'S' if gone else 'N', stock,
                punit, last_sale, cost, round(price * 0.9, 2), 10.0 if service else 2.0,
                'S' if frac else 'N', 0, None, iss, 0.0 if service else 5.0, 0, 1.08, 1.2, 3.0,
                9.25, 0.0, 0.0, 0.0 if service else 18.0, 0.0, 0.0, None, 0, section))
            entry = (code, kind, unit, price)
            (self.services if service else self.parts).append(entry)
            if not gone:
                (self.in_use_services if service else self.in_use_parts).append(entry)
                if punit is not None:
                    self.priced.append(entry)
        # At the smallest sizes every service may be excluded.
        self.in_use_services = self.in_use_services or self.services

    def clients(self):
        rng = self.rng
        for code in range(1, self.n_clients + 1):
            if rng.random() < 0.07:
                name = '%s %s' % (rng.choice(WORDS['company_names']),
                                  rng.choice(WORDS['company_kinds']))
            else:
                given = WORDS['male_names'] if rng.random() < 0.55 else WORDS['female_names']
                names = [rng.choice(given)]
                second = rng.choice(given) if rng.random() < 0.3 else names[0]
                names += [second] if second != names[0] else []
                names += rng.sample(WORDS['surnames'], 2 if rng.random() < 0.5 else 1)
                name = ' '.join(names)
                if rng.random() < 0.25:
                    name = name.upper()
            obs = rng.choice(WORDS['client_obs']) if rng.random() < 0.25 else None
            self.rows['cadcliente'].append((code, name[:150], obs))

    def vehicles(self):
        rng = self.rng
        count = max(self.n_clients, int(math.ceil(self.n_clients * 1.15)))
        owners = list(range(1, self.n_clients + 1))
        owners += [rng.randint(1, self.n_clients) for _ in range(count - len(owners))]
        rng.shuffle(owners)
        make_weights = [m[2] for m in WORDS['makes']]
        plates = set()
        n_short = max(2, round(count * 0.015)) if count >= 20 else 0
        short_at = set(rng.sample(range(count), min(n_short, count)))
        self.veh = []
        this_year = self.today.year
        for i in range(count):
            if i in short_at:
                plate = WORDS['short_plates'][len(plates) % len(WORDS['short_plates'])]
            else:
                plate = None
                while plate is None or plate in plates:
                    letters = ''.join(rng.choice(PLATE_LETTERS) for _ in range(3))
                    if rng.random() < 0.55:
                        plate = '%s-%04d' % (letters, rng.randint(0, 9999))
                    else:
                        plate = '%s%d%s%02d' % (letters, rng.randint(0, 9),
                                                rng.choice(PLATE_LETTERS), rng.randint(0, 99))
            plates.add(plate)
            make, wmi, _, models = rng.choices(WORDS['makes'], make_weights)[0]
            model = rng.choice(models)
            year = max(1995, this_year + 1 - int(rng.expovariate(1 / 7.0)))
            colour = None if rng.random() < 0.03 else rng.choice(WORDS['colours'])
            chassis = None if rng.random() < 0.05 else \
                wmi + ''.join(rng.choice(VIN_CHARS) for _ in range(14))
            km = max(0, (this_year - year) * rng.randint(8000, 18000) + rng.randint(0, 9000))
            self.veh.append((plate, make, model, model.split(' ')[0], year, colour, chassis,
                             owners[i], km))

    def category_list(self):
        names = [c for c, _ in CATEGORY_SHARES]
        weights = dict(CATEGORY_SHARES)
        if self.n_orders > 2000:
            # A garage's long history: most orders were delivered long ago,
            # and only a couple of percent are open on the board or waiting.
            weights['delivered'] += weights['board'] + weights['waiting'] - 4.0
            weights['board'] = weights['waiting'] = 2.0
        counts = dict(zip(names, apportion(self.n_orders, [weights[c] for c in names])))
        if self.n_orders >= 60:
            # Every trap present once at least, and both kinds C and O.
            mins = dict(dict.fromkeys(TRAP_CATEGORIES, 1), trap_kind=2, sale=2)
            for name, low in mins.items():
                while counts[name] < low:
                    counts[name] += 1
                    counts['delivered'] -= 1
        cats = [c for c in names for _ in range(counts[c])]
        self.rng.shuffle(cats)
        return cats

    def promised(self, kind, entered):
        """(dtprevisao, dtpedido) offsets for a kind of promise."""
        if kind == 'yesterday':
            return -1, min(entered, -1 - self.rng.randint(0, 3))
        if kind == 'later':
            return self.rng.randint(1, 7), entered
        return (0 if kind == 'today' else None), entered

    def open_entry(self):
        return -self.rng.choices([0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 15],
                                 [25, 20, 14, 10, 7, 6, 5, 4, 4, 3, 2])[0]

    def orders(self):
        rng = self.rng
        cats = self.category_list()
        by_cat = {}
        for idx, c in enumerate(cats):
            by_cat.setdefault(c, []).append(idx)
        drafts = [dict(cat=c) for c in cats]

        # Board and waiting list: every variant present, in the planned shares.
        for cat in ('board', 'waiting'):
            idxs = by_cat.get(cat, [])
            k = len(idxs)
            statuses = spread(rng, k, [('I', 55), ('A', 45)] if cat == 'board'
                              else [('I', 70), ('A', 30)])
            kinds = spread(rng, k, [('I', 50), ('E', 30), ('B', 20)])
            warranty = spread(rng, k, [('N', 75), ('S', 25)])
            promise = spread(rng, k, [('today', 35), ('later', 35), ('yesterday', 15),
                                      ('none', 15)])
            hours = spread(rng, k, [(h, 1) for h in WORDS['promise_times']])
            no_hour = spread(rng, k, [(False, 88), (True, 12)])
            for j, idx in enumerate(idxs):
                prev, entered = self.promised(promise[j], self.open_entry())
                drafts[idx].update(status=statuses[j], kind=kinds[j], warranty=warranty[j],
                                   entered=entered, promised=prev,
                                   promised_at=None if no_hour[j] else seconds(hours[j]))
                # Technician 0 for the waiting list; employees 1 to 3, the demo
                # logins, each hold board orders.
                drafts[idx]['tech'] = 0 if cat == 'waiting' else \
                    (j % 3) + 1 if j < 6 else rng.choice(MECHANICS)
        kinds_co = ['C', 'O']
        for draft in drafts:
            if 'status' not in draft:
                self.plan(draft, kinds_co)

        # Vehicles: an open order has a vehicle of its own; closed orders
        # reuse vehicles, which gives the open ones a history.
        pool = list(range(len(self.veh)))
        rng.shuffle(pool)
        pool.reverse()

        def vehicle():
            return pool.pop() if pool else rng.randrange(len(self.veh))

        for s in drafts:
            if s['cat'] in OPEN_CATEGORIES:
                s['veh'] = vehicle()
        # A plate of three characters or less in the waiting list too.
        waiting = by_cat.get('waiting', [])
        shorts = [v for v in range(len(self.veh)) if len(self.veh[v][0]) <= 3]
        if waiting and shorts and all(len(self.veh[drafts[i]['veh']][0]) > 3 for i in waiting):
            drafts[waiting[0]]['veh'] = shorts[0]
        for s in drafts:
            if s['cat'] not in OPEN_CATEGORIES:
                s['veh'] = None if s['cat'] == 'sale' and rng.random() < 0.7 else vehicle()
                if s['veh'] is not None and rng.random() < 0.004:
                    s['no_plate'] = True
        for s in drafts:
            s['at'] = self.work_time(7 * 3600, 18 * 3600 + 30 * 60, day=s['entered'])
        # Order numbers follow the entry date and time, as the office hands them out.
        order = sorted(range(len(drafts)), key=lambda i: (drafts[i]['entered'], drafts[i]['at'], i))
        self.drafts = [drafts[i] for i in order]

    def plan(self, s, kinds_co):
        """States and dates of an order outside the board and the waiting list."""
        rng = self.rng
        cat = s['cat']
        s['kind'] = rng.choices(['I', 'E', 'B'], [60, 30, 10])[0]
        s['warranty'] = 'S' if rng.random() < 0.15 else 'N'
        entered = self.open_entry()
        s['promised'], s['entered'] = self.promised(
            rng.choice(['today', 'later', 'yesterday', 'none']), entered)
        s['promised_at'] = seconds(rng.choice(WORDS['promise_times'])) if rng.random() < 0.9 \
            else None
        if cat == 'trap_no_tech':
            s.update(status=rng.choice('IA'), tech=None)
        elif cat == 'trap_invoiced':
            s.update(status=rng.choice('IA'), tech=rng.choice(MECHANICS), invoiced=0)
        elif cat == 'trap_kind':
            s.update(status=rng.choice('IA'), kind=kinds_co[0], tech=rng.choice([0] + MECHANICS))
            kinds_co.reverse()
        elif cat == 'trap_no_status':
            s.update(status=None, tech=0)
        elif cat == 'budget':
            s.update(status='O', tech=rng.choice([0, 0, None] + MECHANICS),
                     kind=rng.choices(['O', 'I', 'E'], [40, 40, 20])[0])
        elif cat == 'parts':
            s.update(status='P', tech=rng.choice(MECHANICS))
            s['entered'] = min(s['entered'], -rng.randint(1, 10))
        elif cat == 'ready':
            s.update(status='R', tech=rng.choice(MECHANICS))
            s['entered'] = -rng.randint(1, 20)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 5))
            if rng.random() < 0.3:
                s['invoiced'] = rng.randint(s['entered'], 0)
        else:
            # Closed orders reach three years back.
            s['entered'] = -rng.randint(2, 1100)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 3))
            s['invoiced'] = min(0, s['entered'] + rng.randint(0, 6))
            if cat == 'delivered':
                s.update(status='E', tech=rng.choice(MECHANICS + [0]))
                if rng.random() < 0.02:
                    s['kind'] = 'C'
            elif cat == 'expired':
                s.update(status='F', tech=rng.choice(MECHANICS), warranty='S')
            else:  # sale: not a service order
                s.update(status=rng.choice(['E', 'E', 'F', 'I', 'A']),
                         tech=rng.choice([0, None] + MECHANICS), tipoos=rng.choice('VVVN'))
                if s['status'] in 'IA' and rng.random() < 0.6:
                    s.update(entered=-rng.randint(0, 6), invoiced=None, promised=None)

    def emit_orders(self):
        rng = self.rng
        forced_null_status = False
        request_rows = []
        for numped, s in enumerate(self.drafts, start=1):
            cat, tech = s['cat'], s['tech']
            closed = cat not in OPEN_CATEGORIES
            if s.get('veh') is not None:
                plate, make, model, alt, year, colour, chassis, codcli, km = self.veh[s['veh']]
                model = alt if closed and rng.random() < 0.05 else model
                plate = None if s.get('no_plate') else plate
                if closed and rng.random() < 0.03:
                    codcli = rng.randint(1, self.n_clients)
                km = max(0, km + s['entered'] * 40 + rng.randint(0, 500))
                km = None if rng.random() < 0.04 else km
            else:
                plate = make = model = year = colour = chassis = km = None
                codcli = rng.randint(1, self.n_clients)

            problems = []
            if s.get('tipoos', 'S') == 'S' and cat != 'trap_no_status' or \
                    (cat == 'trap_no_status' and rng.random() < 0.5):
                if cat in ('board', 'waiting'):
                    howmany = rng.choices([1, 2, 3, 4], [35, 35, 20, 10])[0]
                elif cat in ('delivered', 'expired') and rng.random() < 0.12:
                    howmany = 0
                else:
                    howmany = rng.choices([1, 2, 3], [50, 35, 15])[0]
                descs = rng.sample(WORDS['problems'], howmany)
                states = self.problem_states(cat, s['status'], howmany)
                if cat == 'waiting' and not forced_null_status:
                    states[0] = None
                    forced_null_status = True
                for desc, state in zip(descs, states):
                    problems.append(self.problem(numped, desc, state, s, tech))

            # Item lines, attached to the problem items; a few without one.
            first_item = len(self.rows['pedidoitens'])
            for p in problems:
                if cat in ('board', 'waiting', 'parts'):
                    lines = rng.choices([0, 1, 2, 3, 4], [8, 30, 32, 20, 10])[0]
                else:
                    lines = rng.choices([0, 1, 2, 3], [5, 35, 40, 20])[0]
                for li in range(lines):
                    self.item(numped, codcli, p, s, tech, service_first=li == 0)
            if not problems or (cat in ('delivered', 'sale') and rng.random() < 0.1):
                for _ in range(rng.randint(1, 4) if not problems else 1):
                    self.item(numped, codcli, None, s, tech, service_first=False)
            items = self.rows['pedidoitens'][first_item:]

            # Parts requests of started problem items.
            for p in problems:
                if p['started'] is None:
                    continue
                want, pending = 0, p['state'] == 'M'
                if cat == 'parts' and pending:
                    want = rng.randint(1, 2)
                elif cat in ('board', 'ready', 'parts') and rng.random() < 0.25:
                    want = 1
                elif cat in ('delivered', 'expired') and rng.random() < 0.05:
                    want = 1
                for _ in range(want):
                    if cat == 'parts' and pending:
                        state = rng.choice('PPA')
                    elif cat == 'board' and pending:
                        state = rng.choices('PAR', [15, 70, 15])[0]
                    else:
                        state = rng.choices('AR', [85, 15])[0]
                    request_rows.append([len(request_rows) + 1, numped, p, state])

            # Technician records written by the terminal for recent orders.
            if not closed and tech:
                self.rows['tecnicos'].append((tech, 'T', numped))
            self.order_row(numped, s, codcli, plate, make, model, year, colour, chassis, km,
                           problems, round(sum(i[7] * i[5] for i in items), 2),
                           round(sum(i[9] for i in items), 2))
        self.requests(request_rows)

    def problem_states(self, cat, status, count):
        rng = self.rng
        if cat == 'board':
            weights = [70, 25, 5] if status == 'I' else [40, 40, 20]
            states = rng.choices([NOT_STARTED, 'M', 'F'], weights, k=count)
            if all(st == 'F' for st in states):
                states[-1] = 'M'
        elif cat == 'parts':
            states = rng.choices(['M', NOT_STARTED], [60, 40], k=count)
            states[0] = 'M'
        elif cat in ('ready', 'delivered', 'expired', 'trap_invoiced'):
            states = ['F'] * count
        else:
            states = [NOT_STARTED] * count
        return [None if st == NOT_STARTED and rng.random() < 0.02 else st for st in states]

    def problem(self, numped, desc, state, s, tech):
        rng = self.rng
        code = len(self.rows['problemaitens']) + 1
        user = USER_OF_EMPLOYEE.get(tech) or rng.choice(MECHANIC_USERS)
        box = BOX_OF.get(user[5])
        started = finished = t_start = t_end = None
        invoiced = s.get('invoiced')
        if state in ('M', 'F'):
            started = rng.randint(s['entered'], min(0, invoiced or 0))
            t_start = self.work_time(8 * 3600, 16 * 3600, day=started)
            if state == 'F':
                finished = rng.randint(started, max(started, invoiced or 0))
                t_end = rng.randint(t_start + 600, t_start + 2 * 3600) if finished == started \
                    else self.work_time(8 * 3600, 18 * 3600, day=finished)
        note = noted_by = None
        if started is not None and rng.random() < 0.45:
            note = rng.choice(WORDS['mechanic_notes'])
            noted_by = user if len(note.strip()) > 5 else None
        done_by = user if state == 'F' else None
        on = started is not None
        self.rows['problemaitens'].append((
            code, numped, desc, note, noted_by and noted_by[1], noted_by and noted_by[0], state,
            started, t_start, user[0] if on else None, user[1] if on else None,
            (box or 0) if on else None, finished, t_end, done_by and done_by[0],
            done_by and done_by[1]))
        return dict(code=code, state=state, started=started, user=user, box=box,
                    finished=finished)

    def item(self, numped, codcli, p, s, tech, service_first):
        rng = self.rng
        code = len(self.rows['pedidoitens']) + 1
        old = s['cat'] not in OPEN_CATEGORIES
        if p is not None and (service_first and rng.random() < 0.7 or rng.random() < 0.15):
            source = self.services if old else self.in_use_services
        else:
            source = self.parts if old else self.in_use_parts
        prod, kind, unit, ptabela = rng.choice(source)
        amount = 1 if unit == 'SV' else rng.choice(AMOUNTS.get(unit, [1, 1, 1, 2, 2, 4]))
        punit = 0.0 if s.get('kind') == 'B' and rng.random() < 0.5 \
            else round(ptabela * (1 - rng.choice([0, 0, 0, 0.05, 0.1])), 2)
        if kind == 'N':
            employee = rng.choices([tech or rng.choice(MECHANICS), 0, None], [50, 25, 25])[0]
        else:
            employee = rng.choices([0, None, tech or rng.choice(MECHANICS)], [50, 40, 10])[0]
        started = p is not None and p['started'] is not None
        printed = ('S' if old else 'N') if p is None \
            else ('S' if started and rng.random() < 0.85 else 'N')
        box = (p['box'] or 0) if started else None
        printer = rng.choice([1, 2]) if printed == 'S' and rng.random() < 0.5 else None
        net = round(punit * amount, 2)
        commission = None if rng.random() < 0.2 else round(net * (0.1 if kind == 'N' else 0.02), 2)
        paid = None
        if commission is not None and s.get('invoiced') is not None and s['invoiced'] < -30:
            paid = s['invoiced'] + rng.randint(5, 30)
        self.rows['pedidoitens'].append((
            code, numped, prod, codcli, p['code'] if p else None, amount, punit, ptabela,
            round((ptabela - punit) * amount, 2), net, employee, box, printed, printer,
            commission, paid, s['entered']))

    def requests(self, request_rows):
        rng = self.rng
        # Each state present once at least, whatever the draws gave.
        seen = {r[3] for r in request_rows}
        for k, state in enumerate(st for st in 'PAR' if st not in seen):
            if k < len(request_rows):
                request_rows[-1 - k][3] = state
        written_o = set()
        for code, numped, p, state in request_rows:
            user = p['user']
            prod, _, _, price = rng.choice(self.priced)
            day = rng.randint(p['started'], 0 if p['finished'] is None else p['finished'])
            at = self.work_time(8 * 3600, 17 * 3600, day=day)
            apv = apv_day = apv_at = None
            if state in 'AR':
                apv = STOCK_USER
                apv_day = min(0, day + rng.choice([0, 0, 0, 1]))
                apv_at = at + rng.randint(300, 7200) if apv_day == day \
                    else self.work_time(day=apv_day)
            self.rows['solicitacaoitens'].append((
                code, day, at, user[0], user[1], prod, float(rng.randint(1, 4)), price, state,
                numped, p['code'], BOX_OF.get(user[5]) or 0, apv and apv[0], apv and apv[1],
                apv_day, apv_at))
            if (user[5], numped) not in written_o:
                written_o.add((user[5], numped))
                self.rows['tecnicos'].append((user[5], 'O', numped))

    def order_row(self, numped, s, codcli, plate, make, model, year, colour, chassis, km,
                  problems, total, net):
        rng = self.rng
        cat = s['cat']
        invoiced = s.get('invoiced')
        warranty = s['warranty']
        closed = cat in ('ready', 'delivered', 'expired')
        concl_day = concl_text = concl_user = closer = reopener = None
        if closed:
            ends = [p['finished'] for p in problems if p['finished'] is not None]
            concl_day = max(ends) if ends else (invoiced if invoiced is not None else
                                                 min(0, s['entered'] + 1))
            who = USER_OF_EMPLOYEE.get(s['tech']) or rng.choice(MECHANIC_USERS)
            concl_user = who[0]
            concl_text = self.stamp(who[1], concl_day)
            if cat != 'ready':
                office = rng.choice(OFFICE_USERS)
                closer = self.stamp(office[1], invoiced if invoiced is not None else concl_day)
                if rng.random() < 0.03:
                    reopener = self.stamp(office[1], concl_day)
        elif cat == 'sale' and invoiced is not None:
            closer = self.stamp(rng.choice(OFFICE_USERS)[1], invoiced)
        call = 1 if cat == 'ready' or (closed and rng.random() < 0.5) else 0
        self.rows['pedido'].append((
            numped, codcli, s.get('tipoos', 'S'), s['kind'], s['status'], warranty,
            rng.randint(1000, 99999) if warranty == 'S' and rng.random() < 0.8
            else (0 if rng.random() < 0.3 else None),
            s['entered'], s['at'], s['promised'], s['promised_at'], invoiced, plate, make, model,
            year, colour, chassis, km, rng.choice(OFFICE), s['tech'],
            rng.choices([rng.choice(ESTIMATORS), 0, None], [60, 10, 30])[0],
            None if rng.random() < 0.03 else 1, net, total, rng.choices(['S', 'N'], [80, 20])[0],
            rng.choice(WORDS['internal_notes']) if rng.random() < 0.25 else None,
            closer, reopener, concl_day, concl_text, concl_user, concl_user, call))


def list_users(out):
    boxes = {b[0]: b[1] for b in WORDS['boxes']}
    line = '%-8s %-10s %-8s %-8s %-7s %s\n'
    out.write(line % ('codusur', 'login', 'senha', 'codfunc', 'status', 'notes'))
    for code, login, pwd, _, _, func, status, note in USERS:
        out.write(line % (code, login, pwd, 'NULL' if func is None else func, status, note))
    out.write('\nEmployees: %s\n' % '; '.join(
        '%d %s (box %s)' % (c, name, 'NULL' if b is None else
                            '%d %s' % (b, boxes.get(b, 'without cadbox row')))
        for c, name, b in EMPLOYEES))


def parse_args(argv):
    def count(text):
        if int(text) < 0:
            raise argparse.ArgumentTypeError('must not be negative')
        return int(text)

    p = argparse.ArgumentParser(description='Writes demo data for the Vantorel workshop '
                                            'database as SQL on stdout (see tools/README.md).')
    p.add_argument('--orders', type=count, default=120, help='orders (default 120)')
    p.add_argument('--products', type=count, default=300,
                   help='products and services (default 300, at least 5)')
    p.add_argument('--clients', type=count, help='clients (default orders/2, at least 20)')
    p.add_argument('--seed', type=int, default=1, help='random seed (default 1)')
    p.add_argument('--today', type=datetime.date.fromisoformat, default=datetime.date.today(),
                   help='YYYY-MM-DD the dates are relative to (default today)')
    p.add_argument('--reset', action='store_true', help='empty every table of the schema first')
    p.add_argument('--list-users', action='store_true', help='print the demo users and stop')
    args = p.parse_args(argv)
    if args.products < 5:
        p.error('--products must be at least 5')
    if args.clients is None:
        args.clients = max(20, -(-args.orders // 2))
    if args.clients < 1:
        p.error('--clients must be at least 1')
    return args


def main(argv=None):
    args = parse_args(argv)
    sys.stdout.reconfigure(encoding='utf-8', newline='\n')
    try:
        if args.list_users:
            list_users(sys.stdout)
        else:
            rows = Generator(args.orders, args.products, args.clients, args.seed,
                             args.today).run()
            write_sql(rows, args.today, sys.stdout, reset=args.reset)
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader went away (head, a failed client): nothing more to say.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
